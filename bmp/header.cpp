// The headers of a BMP file: file header, info header of any known version,
// bit-field masks and palette, checked against each other and the file size.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bmp/format.h"

namespace bmp {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

[[noreturn]] void BadField(const std::string& fileName, const std::string& field, const std::string& value,
                           const std::string& why)
{
    Fail(fileName, "invalid header field: " + field + " " + value + " (" + why + ")");
}

// Why bytes that do not start with "BM" are not a BMP file, as far as can be told.
std::string NotBmpReason(Bytes b)
{
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() >= sizeof kPng && std::memcmp(b.data(), kPng, sizeof kPng) == 0)
        return "it is a PNG picture";
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return "it is a JPEG picture";
    if (b.size() >= 4 && std::memcmp(b.data(), "GIF8", 4) == 0)
        return "it is a GIF picture";
    const std::size_t probe = std::min<std::size_t>(b.size(), 256);
    const bool text = std::all_of(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(probe), [](std::uint8_t c) {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c != 0x7F);
    });
    if (text)
        return "it looks like text and does not start with \"BM\"";
    return "it does not start with \"BM\"";
}

std::string CompressionName(std::uint32_t compression)
{
    switch (compression) {
    case 0: return "BI_RGB";
    case 1: return "RLE8";
    case 2: return "RLE4";
    case 3: return "BI_BITFIELDS";
    case 4: return "RLE24"; // named only where the coding is RLE24, in an OS/2 2.x header
    case 6: return "BI_ALPHABITFIELDS";
    default: return std::to_string(compression);
    }
}

[[noreturn]] void Unsupported(const std::string& fileName, std::uint32_t compression, bool os2)
{
    std::string what;
    if (os2 && compression == 3)
        what = "Huffman 1D (compression 3 of an OS/2 2.x header)";
    else if (os2 && compression == 4)
        what = "RLE24 (compression 4 of an OS/2 2.x header)";
    else if (compression == 4)
        what = "an embedded JPEG picture (compression 4)";
    else if (compression == 5)
        what = "an embedded PNG picture (compression 5)";
    else if (compression >= 11 && compression <= 13)
        what = "CMYK colours (compression " + std::to_string(compression) + ")";
    else
        what = "unknown compression " + std::to_string(compression);
    Fail(fileName, "unsupported compression: " + what);
}

Channel MaskChannel(const std::string& fileName, const char* field, std::uint32_t mask, unsigned bitsPerPixel)
{
    if (mask == 0)
        return {};
    if (bitsPerPixel < 32 && (mask >> bitsPerPixel) != 0)
        BadField(fileName, field, Hex(mask), "has bits outside the " + std::to_string(bitsPerPixel) + "-bit pixel");
    const auto shift = static_cast<unsigned>(std::countr_zero(mask));
    const std::uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0)
        BadField(fileName, field, Hex(mask), "its bits are not all adjacent");
    return {shift, static_cast<unsigned>(std::popcount(run))};
}

} // namespace

Layout ReadLayout(Bytes b, const std::string& fileName, std::uint64_t maxPixels)
{
    const std::size_t size = b.size();
    if (size == 0)
        Fail(fileName, "the file is empty");
    if (size < 2 || b[0] != 'B' || b[1] != 'M')
        Fail(fileName, "not a BMP file: " + NotBmpReason(b));
    const auto needHeader = [&](std::size_t end) {
        if (size < end)
            Fail(fileName, "the file is cut short: its header ends at byte " + std::to_string(size) + " of " +
                               std::to_string(end));
    };
    needHeader(kFileHeaderSize + 4);
    const std::uint32_t headerSize = U32(b, kFileHeaderSize);
    const bool core = headerSize == 12;
    const bool windows = headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
                         headerSize == 124;
    const bool os2 = !core && !windows && headerSize >= 16 && headerSize <= 64;
    if (!core && !windows && !os2)
        BadField(fileName, "header size", std::to_string(headerSize), "no BMP version has a header of that size");
    needHeader(kFileHeaderSize + headerSize);

    // Fields past the end of a short OS/2 2.x header are 0.
    const auto field32 = [&](std::size_t at) -> std::uint32_t {
        return at + 4 <= headerSize ? U32(b, kFileHeaderSize + at) : 0;
    };
    const auto field16 = [&](std::size_t at) -> std::uint16_t {
        return at + 2 <= headerSize ? U16(b, kFileHeaderSize + at) : 0;
    };
    std::int64_t width, height;
    unsigned planes, bitsPerPixel;
    std::uint32_t compression = 0, colorsUsed = 0;
    if (core) {
        width = field16(4);
        height = field16(6);
        planes = field16(8);
        bitsPerPixel = field16(10);
    } else {
        width = static_cast<std::int32_t>(field32(4));
        height = static_cast<std::int32_t>(field32(8));
        planes = field16(12);
        bitsPerPixel = field16(14);
        compression = field32(16);
        colorsUsed = field32(32);
    }

    if (planes != 1)
        BadField(fileName, "planes", std::to_string(planes), "must be 1");

    Layout layout;
    switch (compression) {
    case 0: layout.coding = Coding::Rgb; break;
    case 1: layout.coding = Coding::Rle8; break;
    case 2: layout.coding = Coding::Rle4; break;
    case 3:
    case 6:
        if (os2)
            Unsupported(fileName, compression, os2);
        layout.coding = Coding::BitFields;
        break;
    case 4: layout.coding = os2 ? Coding::Rle24 : Coding::Jpeg; break;
    case 5:
        if (os2)
            Unsupported(fileName, compression, os2);
        layout.coding = Coding::Png;
        break;
    default: Unsupported(fileName, compression, os2);
    }

    // The depth of an embedded picture is its own; the header's field may be 0.
    const bool knownDepth = IsEmbedded(layout.coding) || bitsPerPixel == 1 || bitsPerPixel == 2 ||
                            bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 24 ||
                            (!core && (bitsPerPixel == 16 || bitsPerPixel == 32)) || (windows && bitsPerPixel == 64);
    if (!knownDepth)
        Fail(fileName, "unsupported bit depth: " + std::to_string(bitsPerPixel) + " bits per pixel");
    const auto needDepth = [&](bool ok, const char* what) {
        if (!ok)
            BadField(fileName, "bits per pixel", std::to_string(bitsPerPixel),
                     CompressionName(compression) + " compression needs " + what);
    };
    if (layout.coding == Coding::Rle8)
        needDepth(bitsPerPixel == 8, "8");
    if (layout.coding == Coding::Rle4)
        needDepth(bitsPerPixel == 4, "4");
    if (layout.coding == Coding::Rle24)
        needDepth(bitsPerPixel == 24, "24");
    if (layout.coding == Coding::BitFields)
        needDepth(bitsPerPixel == 16 || bitsPerPixel == 32, "16 or 32");

    if (width <= 0)
        BadField(fileName, "width", std::to_string(width), "must be at least 1");
    if (height == 0)
        BadField(fileName, "height", "0", "must not be 0");
    const bool topDown = height < 0;
    if (topDown && IsRle(layout.coding))
        BadField(fileName, "height", std::to_string(height),
                 "rows stored top-down, which " + CompressionName(compression) + " compression does not allow");
    const std::int64_t rows = topDown ? -height : height;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(rows);
    if (pixels > maxPixels || rows > INT32_MAX)
        Fail(fileName, "the picture is too large: " + std::to_string(width) + " x " + std::to_string(rows) +
                           " pixels, more than the " + std::to_string(maxPixels) + " pixels this program loads");
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(rows);
    layout.topDown = topDown;
    layout.bitsPerPixel = bitsPerPixel;
    layout.imageSize = field32(20);

    // Masks: inside headers of 52 bytes and more, after a 40-byte one.
    std::size_t paletteStart = kFileHeaderSize + headerSize;
    if (!IsEmbedded(layout.coding) && (bitsPerPixel == 16 || bitsPerPixel == 32)) {
        std::uint32_t red, green, blue;
        if (layout.coding == Coding::BitFields) {
            std::size_t at = kFileHeaderSize + 40;
            if (headerSize == 40) {
                paletteStart += compression == 6 ? 16 : 12;
                needHeader(paletteStart);
            }
            red = U32(b, at);
            green = U32(b, at + 4);
            blue = U32(b, at + 8);
        } else if (bitsPerPixel == 16) {
            red = 0x7C00, green = 0x03E0, blue = 0x001F;
        } else {
            red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
        }
        layout.channels = {MaskChannel(fileName, "blue mask", blue, bitsPerPixel),
                           MaskChannel(fileName, "green mask", green, bitsPerPixel),
                           MaskChannel(fileName, "red mask", red, bitsPerPixel)};
        if ((red | green | blue) == 0)
            BadField(fileName, "bit-field masks", "0, 0, 0", "red, green and blue all empty");
    }

    const std::uint32_t offset = U32(b, 10);
    if (offset < paletteStart)
        BadField(fileName, "pixel data offset", std::to_string(offset),
                 "inside the headers, which end at byte " + std::to_string(paletteStart));
    if (offset > size)
        Fail(fileName, "the file is cut short: it ends at byte " + std::to_string(size) +
                           ", before its pixel data starts at byte " + std::to_string(offset));
    layout.pixelOffset = offset;

    // Palette: 3-byte entries after a core header, 4-byte ones otherwise.
    const std::size_t entry = core ? 3 : 4;
    if (colorsUsed != 0 && std::uint64_t{colorsUsed} * entry > size - paletteStart)
        BadField(fileName, "colours used", std::to_string(colorsUsed),
                 "a palette of " + std::to_string(std::uint64_t{colorsUsed} * entry) + " bytes, but only " +
                     std::to_string(size - paletteStart) + " bytes follow the headers");
    if (!IsEmbedded(layout.coding) && bitsPerPixel <= 8) {
        const std::size_t limit = std::size_t{1} << bitsPerPixel;
        std::size_t count = colorsUsed != 0 ? colorsUsed : limit;
        count = std::min({count, limit, (offset - paletteStart) / entry});
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* color = b.data() + paletteStart + i * entry;
            std::copy(color, color + 3, layout.palette.begin() + static_cast<std::ptrdiff_t>(3 * i));
        }
    }

    if (layout.coding == Coding::Rgb || layout.coding == Coding::BitFields) {
        const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * bitsPerPixel;
        const std::uint64_t stride = (rowBits + 31) / 32 * 4;
        const std::uint64_t whole = stride * static_cast<std::uint64_t>(rows);
        // The last row's padding may be missing.
        const std::uint64_t needed = whole - stride + (rowBits + 7) / 8;
        const std::uint64_t present = size - offset;
        if (present < needed)
            Fail(fileName, "the file is cut short: its pixel data ends at byte " + std::to_string(present) + " of " +
                               std::to_string(whole));
    }
    return layout;
}

} // namespace bmp
