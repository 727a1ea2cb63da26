#include "bmp/bmp.h"

#include <algorithm>

#include "bmp/format.h"
#include "core/exception.h"

namespace bmp {

void Fail(const std::string& fileName, const std::string& what)
{
    throw Exception(AnsiString(fileName + ": " + what));
}

TBitmap NewBitmap(const Layout& layout, const std::string& fileName)
{
    TBitmap bitmap;
    try {
        if (IsRle(layout.coding))
            bitmap.SetSize(layout.width, layout.height);
        else
            bitmap.SetSizeForOverwrite(layout.width, layout.height);
    } catch (const Exception& e) {
        Fail(fileName, e.Message().Bytes());
    }
    return bitmap;
}

} // namespace bmp

TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName)
{
    return ReadBmp(bytes, fileName, kBmpMaxPixels);
}

TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName, std::uint64_t maxPixels)
{
    const std::string name(fileName);
    const bmp::Layout layout = bmp::ReadLayout(bytes, name, std::min(maxPixels, kBmpMaxPixels));
    if (bmp::IsEmbedded(layout.coding))
        return bmp::DecodeEmbedded(bytes, layout, name);
    TBitmap bitmap = bmp::NewBitmap(layout, name);
    if (bmp::IsRle(layout.coding))
        bmp::DecodeRle(bytes, layout, bitmap, name);
    else
        bmp::DecodeUncompressed(bytes, layout, bitmap);
    return bitmap;
}
