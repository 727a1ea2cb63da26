/*
 * Turns the bytes of a BMP file into a bitmap. The headers are read into a layout first, and its
 * coding then picks the decoder. RLE and uncompressed data fill a bitmap allocated here
 * beforehand, while embedded pictures take a path of their own.
 */
#include "bmp/bmp.h"

#include <algorithm>
#include <new>

#include "bmp/format.h"
#include "core/exception.h"

namespace bmp {

TBitmap NewBitmap(const Layout& layout, const std::string& fileName)
{
    TBitmap bitmap;
    try {
        // RLE data may end early, and the pixels it skips must be black; uncompressed data
        // overwrites every pixel.
        if (IsRle(layout.coding))
            bitmap.SetSize(layout.width, layout.height);
        else
            bitmap.SetSizeForOverwrite(layout.width, layout.height);
    } catch (const Exception&) {
        // Rows round up to 4 bytes: width 5 gives 15, then 16. 64-bit arithmetic keeps the product
        // from overflowing.
        const std::uint64_t stride = (3 * std::uint64_t(layout.width) + 3) & ~std::uint64_t{3};
        const std::uint64_t mebibytes = (stride * std::uint64_t(layout.height) + (1 << 20) - 1) >> 20;
        Fail(fileName, Fault::NoMemory, "%d x %d pixels take %llu MiB", layout.width, layout.height,
             static_cast<unsigned long long>(mebibytes));
    }
    return bitmap;
}

} // namespace bmp

TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName)
{
    return ReadBmp(bytes, fileName, kBmpMaxPixels);
}

namespace {

TBitmap Read(std::span<const std::uint8_t> bytes, std::string_view fileName, std::uint64_t maxPixels)
{
    const std::string name(fileName);
    const bmp::Layout layout = bmp::ReadLayout(bytes, name, std::min(maxPixels, kBmpMaxPixels));
    // Returns before the allocation below, because these decoders call NewBitmap themselves once
    // the picture's own size matches the header's.
    if (bmp::IsEmbedded(layout.coding))
        return bmp::DecodeEmbedded(bytes, layout, name);
    TBitmap bitmap = bmp::NewBitmap(layout, name);
    if (bmp::IsRle(layout.coding))
        bmp::DecodeRle(bytes, layout, bitmap, name);
    else
        bmp::DecodeUncompressed(bytes, layout, bitmap);
    return bitmap;
}

} // namespace

// Whatever the reader fails to allocate, the message names the file.
TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName, std::uint64_t maxPixels)
{
    // Built before decoding, since composing it after an allocation has failed could itself run
    // out of memory.
    AnsiString noMemory = bmp::NoMemoryMessage(fileName);
    try {
        return Read(bytes, fileName, maxPixels);
    } catch (const std::bad_alloc&) {
        throw Exception(std::move(noMemory));
    }
}
