/*
 * Turns the bytes of a BMP file into a bitmap: the layout is read first, then the bitmap is sized
 * from it, then one of two decoders fills it. Failures raised here carry the file's name in front.
 */
#include "platform/bmp.h"

#include "platform/bmp_format.h"
#include "platform/exception.h"

namespace bmp {

void Fail(const std::string& fileName, const std::string& what)
{
    throw Exception(AnsiString(fileName + ": " + what));
}

} // namespace bmp

TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName)
{
    return ReadBmp(bytes, fileName, kBmpMaxPixels);
}

TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName, std::uint64_t maxPixels)
{
    const std::string name(fileName);
    const bmp::Layout layout = bmp::ReadLayout(bytes, name, maxPixels);
    TBitmap bitmap;
    try {
        bitmap.SetSize(layout.width, layout.height);
    } catch (const Exception& e) {
        // SetSize's message gives only the dimensions, so it is raised again with the file's name.
        bmp::Fail(name, e.Message().Bytes());
    }
    if (layout.coding == bmp::Coding::Rle8 || layout.coding == bmp::Coding::Rle4)
        bmp::DecodeRle(bytes, layout, bitmap, name);
    else
        bmp::DecodeUncompressed(bytes, layout, bitmap);
    return bitmap;
}
