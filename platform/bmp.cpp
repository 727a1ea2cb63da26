#include "platform/bmp.h"

#include <cstring>
#include <string>

#include "platform/exception.h"

// For now: uncompressed 24-bit files with a 40-byte header only.
namespace {

std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

} // namespace

TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName)
{
    const std::string name(fileName);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        throw Exception(name + ": not a BMP file");
    const std::uint32_t offset = U32(bytes, 10);
    const auto width = static_cast<std::int32_t>(U32(bytes, 18));
    const auto height = static_cast<std::int32_t>(U32(bytes, 22));
    if (U32(bytes, 14) != 40 || U16(bytes, 28) != 24 || U32(bytes, 30) != 0)
        throw Exception(name + ": only uncompressed 24-bit BMP files are read");
    if (width <= 0 || height <= 0 || width > 100000 || height > 100000)
        throw Exception(name + ": invalid size");
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    if (offset > bytes.size() || (bytes.size() - offset) / stride < static_cast<std::size_t>(height))
        throw Exception(name + ": pixel data is cut short");
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        std::memcpy(bitmap.GetScanline(height - 1 - y), bytes.data() + offset + stride * y, 3 * std::size_t(width));
    return bitmap;
}
