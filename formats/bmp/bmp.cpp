#include "formats/bmp/bmp.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>

#include "formats/bmp/format.h"
#include "core/exception.h"
#include "core/sizetext.h"

namespace formats {

TBitmap NewBitmap(int width, int height, const std::string& fileName)
{
    TBitmap bitmap;
    try {
        bitmap.SetSizeForOverwrite(width, height);
    } catch (const Exception&) {
        const std::uint64_t bytes = TBitmap::StrideFor(width) * std::uint64_t(height);
        Fail(fileName, Fault::NoMemory, _("%d x %d pixels take %s"), width, height, SizeText(bytes).c_str());
    }
    return bitmap;
}

TBitmap NewBitmap(const Layout& layout, const std::string& fileName)
{
    return NewBitmap(layout.width, layout.height, fileName);
}

namespace {

// The first size bytes of the file (its headers, or the whole of a
// compressed file), in memory: where they lie, for a source in memory, else
// a copy. Raises Exception when they cannot be had: memory runs short, or
// the file shrank since it was opened.
class HeldBytes {
public:
    HeldBytes(ByteSource& source, std::size_t size, const std::string& fileName)
    {
        if (const auto whole = source.InMemory()) {
            bytes_ = whole->first(size);
            return;
        }
        copy_.reset(new (std::nothrow) std::uint8_t[size]);
        if (!copy_)
            Fail(fileName, Fault::NoMemory, _("its first %zu bytes"), size);
        const std::size_t got = source.ReadAt(0, {copy_.get(), size});
        if (got < size)
            Fail(fileName, Fault::Damaged, _("it was cut short while it was read: it ends at byte %zu of %zu"), got,
                 size);
        bytes_ = {copy_.get(), size};
    }

    Bytes Span() const { return bytes_; }

private:
    std::unique_ptr<std::uint8_t[]> copy_;
    Bytes bytes_;
};

// How much of the file compressed pixel data needs in memory: up to the end
// of an embedded picture whose size the header gives, else the whole file.
std::size_t CompressedEnd(const Layout& layout, std::uint64_t fileSize)
{
    if (IsEmbedded(layout.coding) && layout.imageSize != 0)
        return std::min<std::uint64_t>(fileSize, layout.pixelOffset + std::uint64_t{layout.imageSize});
    return fileSize;
}

// RLE data and embedded PNG and JPEG pictures, read whole once their size is
// checked: they are compressed, so a few of their bytes make many pixels.
TBitmap DecodeCompressed(ByteSource& source, const Layout& layout, const PictureCheck& check,
                         const std::string& fileName)
{
    const std::size_t end = CompressedEnd(layout, source.Size());
    check({layout.width, layout.height, end});
    const HeldBytes file(source, end, fileName);
    if (IsEmbedded(layout.coding))
        return DecodeEmbedded(file.Span(), layout, check, fileName);
    if (RleDecodesInOnePass(layout, file.Span().size())) {
        TBitmap bitmap = NewBitmap(layout, fileName);
        CheckAndDecodeRle(file.Span(), layout, bitmap, check, fileName);
        return bitmap;
    }
    // Before its bitmap is made: damaged data costs no picture.
    const RleBands bands = CheckRle(file.Span(), layout, check, fileName);
    TBitmap bitmap = NewBitmap(layout, fileName);
    DecodeRle(file.Span(), layout, bands, bitmap, check, fileName);
    return bitmap;
}

// The headers and the palette, read from the first bytes of the file and
// checked against its size.
Layout ReadHeaders(ByteSource& source, const std::string& fileName, std::uint64_t maxPixels)
{
    const HeldBytes head(source, std::min<std::uint64_t>(source.Size(), kHeadBytes), fileName);
    return ReadLayout(head.Span(), source.Size(), fileName, std::min(maxPixels, kBmpMaxPixels));
}

// The pixels a metre of an info header of 40 bytes or more (Windows' and
// OS/2's longer ones hold them at the same place), where both are above 0:
// 0 says the file does not know them.
std::optional<TResolution> ReadResolution(ByteSource& source)
{
    std::array<std::uint8_t, 14 + 32> head{};
    if (source.ReadAt(0, head) < head.size() || U32(head, 14) < 40)
        return std::nullopt;
    const auto x = static_cast<std::int32_t>(U32(head, 38)), y = static_cast<std::int32_t>(U32(head, 42));
    if (x <= 0 || y <= 0)
        return std::nullopt;
    return TResolution{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
}

} // namespace
} // namespace formats

TBitmap ReadBmp(ByteSource& source, std::string_view fileName, const PictureCheck& check)
{
    return ReadBmp(source, fileName, check, kBmpMaxPixels);
}

namespace {

TBitmap Decode(ByteSource& source, std::string_view fileName, const PictureCheck& check, std::uint64_t maxPixels)
{
    const std::string name(fileName);
    const formats::Layout layout = formats::ReadHeaders(source, name, maxPixels);
    if (formats::IsEmbedded(layout.coding) || formats::IsRle(layout.coding))
        return formats::DecodeCompressed(source, layout, check, name);
    check({layout.width, layout.height, 0});
    TBitmap bitmap = formats::NewBitmap(layout, name);
    formats::DecodeUncompressed(source, layout, bitmap, check, name);
    return bitmap;
}

// The header's resolution, else an embedded picture's own.
TBitmap Read(ByteSource& source, std::string_view fileName, const PictureCheck& check, std::uint64_t maxPixels)
{
    TBitmap bitmap = Decode(source, fileName, check, maxPixels);
    if (const auto resolution = formats::ReadResolution(source))
        bitmap.SetResolution(resolution);
    return bitmap;
}

} // namespace

// Whatever the reader fails to allocate, the message names the file.
TBitmap ReadBmp(ByteSource& source, std::string_view fileName, const PictureCheck& check, std::uint64_t maxPixels)
{
    AnsiString noMemory = formats::NoMemoryMessage(fileName);
    try {
        return Read(source, fileName, check, maxPixels);
    } catch (const std::bad_alloc&) {
        throw Exception(std::move(noMemory));
    }
}

TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName)
{
    return ReadBmp(bytes, fileName, kBmpMaxPixels);
}

TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName, std::uint64_t maxPixels)
{
    MemoryBytes source(bytes);
    return ReadBmp(source, fileName, {}, maxPixels);
}

BmpInfo ReadBmpInfo(ByteSource& source, std::string_view fileName)
{
    const formats::Layout layout = formats::ReadHeaders(source, std::string(fileName), kBmpMaxPixels);
    BmpInfo info;
    info.width = layout.width;
    info.height = layout.height;
    if (layout.coding == formats::Coding::Png)
        info.embedded = "PNG";
    else if (layout.coding == formats::Coding::Jpeg)
        info.embedded = "JPEG";
    else
        info.bitsPerPixel = layout.bitsPerPixel;
    return info;
}
