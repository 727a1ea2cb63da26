// The headers of a BMP file, read stage by stage: the file header, the info
// header of one of three families, the compression and bit depth, the
// picture's size, the bit-field masks, the pixel data offset, the palette
// and the extent of the pixel data, each checked against the file.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bmp/format.h"
#include "core/translate.h"

namespace bmp {
namespace {

constexpr std::size_t kFileHeaderSize = 14;

// OS/2 1.x (12 bytes), OS/2 2.x (16 to 64 bytes), Windows (40, 52, 56, 108, 124 bytes).
enum class Family { Core, Os2, Windows };

// What the info header says, before its fields are checked.
struct InfoHeader {
    std::uint32_t size = 0;
    Family family = Family::Windows;
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned planes = 0;
    unsigned bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0; // 0: not given
};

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

void NeedHeader(Bytes b, std::size_t end, const std::string& fileName)
{
    if (b.size() < end)
        Fail(fileName, "the file is cut short: its header ends at byte " + std::to_string(b.size()) + " of " +
                           std::to_string(end));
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

// The 14-byte file header: "BM", the file's size (not trusted) and, at byte
// 10, the offset of the pixel data. Returns that offset.
std::uint32_t ReadFileHeader(Bytes b, const std::string& fileName)
{
    if (b.empty())
        Fail(fileName, "the file is empty");
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M')
        Fail(fileName, Format(_("not a BMP file: %s"), NotBmpReason(b).c_str()));
    NeedHeader(b, kFileHeaderSize + 4, fileName); // up to the info header's size
    return U32(b, 10);
}

// OS/2 1.x: 16-bit width and height, planes and depth; no compression and no
// colour count, so the palette fills the room before the pixel data.
InfoHeader ReadCoreHeader(Bytes info)
{
    InfoHeader h;
    h.family = Family::Core;
    h.width = U16(info, 4);
    h.height = U16(info, 6);
    h.planes = U16(info, 8);
    h.bitsPerPixel = U16(info, 10);
    return h;
}

// The fields the Windows and OS/2 2.x headers share, in their first 40 bytes.
InfoHeader ReadCommonFields(Bytes info)
{
    InfoHeader h;
    h.width = static_cast<std::int32_t>(U32(info, 4));
    h.height = static_cast<std::int32_t>(U32(info, 8));
    h.planes = U16(info, 12);
    h.bitsPerPixel = U16(info, 14);
    h.compression = U32(info, 16);
    h.imageSize = U32(info, 20);
    h.colorsUsed = U32(info, 32);
    return h;
}

// OS/2 2.x: the common fields, cut anywhere after the depth (the fields past
// the end are 0), then units, halftoning and colour encoding, all ignored.
InfoHeader ReadOs2Header(Bytes info)
{
    std::array<std::uint8_t, 40> whole{};
    std::copy_n(info.begin(), std::min(info.size(), whole.size()), whole.begin());
    InfoHeader h = ReadCommonFields(whole);
    h.family = Family::Os2;
    return h;
}

// Windows: the common fields (40 bytes); 52 and 56 bytes add the red, green,
// blue and alpha masks, read with the compression; 108 and 124 a colour space
// and a profile, ignored: pixels are taken as sRGB.
InfoHeader ReadWindowsHeader(Bytes info)
{
    InfoHeader h = ReadCommonFields(info);
    h.family = Family::Windows;
    return h;
}

InfoHeader ReadInfoHeader(Bytes b, const std::string& fileName)
{
    const std::uint32_t size = U32(b, kFileHeaderSize);
    const bool windows = size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
    if (size != 12 && !windows && (size < 16 || size > 64))
        BadField(fileName, "header size", std::to_string(size), "no BMP version has a header of that size");
    NeedHeader(b, kFileHeaderSize + size, fileName);
    const Bytes info = b.subspan(kFileHeaderSize, size);
    InfoHeader h = size == 12 ? ReadCoreHeader(info) : windows ? ReadWindowsHeader(info) : ReadOs2Header(info);
    h.size = size;
    if (h.planes != 1)
        BadField(fileName, "planes", std::to_string(h.planes), "must be 1");
    return h;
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

// Compressions 3, 5 and 6 of an OS/2 2.x header and 7 and beyond of any.
[[noreturn]] void Unsupported(const std::string& fileName, std::uint32_t compression, bool os2)
{
    std::string what;
    if (os2 && compression == 3)
        what = "Huffman 1D (compression 3 of an OS/2 2.x header)";
    else if (compression >= 11 && compression <= 13)
        what = "CMYK colours (compression " + std::to_string(compression) + ")";
    else
        what = "unknown compression " + std::to_string(compression);
    Fail(fileName, "unsupported compression: " + what);
}

// The same numbers mean other codings in an OS/2 2.x header: 3 is Huffman 1D, 4 RLE24.
Coding ReadCoding(const InfoHeader& h, const std::string& fileName)
{
    const bool os2 = h.family == Family::Os2;
    switch (h.compression) {
    case 0: return Coding::Rgb;
    case 1: return Coding::Rle8;
    case 2: return Coding::Rle4;
    case 3:
    case 6:
        if (os2)
            Unsupported(fileName, h.compression, os2);
        return Coding::BitFields;
    case 4: return os2 ? Coding::Rle24 : Coding::Jpeg;
    case 5:
        if (os2)
            Unsupported(fileName, h.compression, os2);
        return Coding::Png;
    default: Unsupported(fileName, h.compression, os2);
    }
}

// The bits per pixel, known and fit for the coding.
unsigned ReadDepth(const InfoHeader& h, Coding coding, const std::string& fileName)
{
    const unsigned bits = h.bitsPerPixel;
    // The depth of an embedded picture is its own; the header's field may be 0.
    const bool known = IsEmbedded(coding) || bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24 ||
                       (h.family != Family::Core && (bits == 16 || bits == 32)) ||
                       (h.family == Family::Windows && bits == 64);
    if (!known)
        Fail(fileName, "unsupported bit depth: " + std::to_string(bits) + " bits per pixel");
    const auto need = [&](bool ok, const char* what) {
        if (!ok)
            BadField(fileName, "bits per pixel", std::to_string(bits),
                     CompressionName(h.compression) + " compression needs " + what);
    };
    if (coding == Coding::Rle8)
        need(bits == 8, "8");
    if (coding == Coding::Rle4)
        need(bits == 4, "4");
    if (coding == Coding::Rle24)
        need(bits == 24, "24");
    if (coding == Coding::BitFields)
        need(bits == 16 || bits == 32, "16 or 32");
    return bits;
}

// Width and height against each other, the coding and the ceiling on pixels.
void ReadSize(const InfoHeader& h, std::uint64_t maxPixels, Layout& layout, const std::string& fileName)
{
    if (h.width <= 0)
        BadField(fileName, "width", std::to_string(h.width), "must be at least 1");
    if (h.height == 0)
        BadField(fileName, "height", "0", "must not be 0");
    const bool topDown = h.height < 0;
    if (topDown && IsRle(layout.coding))
        BadField(fileName, "height", std::to_string(h.height),
                 "rows stored top-down, which " + CompressionName(h.compression) + " compression does not allow");
    const std::int64_t rows = topDown ? -h.height : h.height;
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(rows);
    if (pixels > maxPixels || rows > INT32_MAX)
        Fail(fileName, "the picture is too large: " + std::to_string(h.width) + " x " + std::to_string(rows) +
                           " pixels, more than the " + std::to_string(maxPixels) + " pixels this program loads");
    layout.width = static_cast<int>(h.width);
    layout.height = static_cast<int>(rows);
    layout.topDown = topDown;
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

// The channels of 16- and 32-bit pixels: the default layouts (x1555, x888)
// without bit-field compression, else masks inside headers of 52 bytes and
// more, or after a 40-byte one (three, or four with alpha). Returns where the
// headers end.
std::size_t ReadMasks(Bytes b, const InfoHeader& h, Layout& layout, const std::string& fileName)
{
    std::size_t end = kFileHeaderSize + h.size;
    const unsigned bits = h.bitsPerPixel;
    if (IsEmbedded(layout.coding) || (bits != 16 && bits != 32))
        return end;
    std::uint32_t red = 0x00FF0000, green = 0x0000FF00, blue = 0x000000FF;
    if (layout.coding == Coding::BitFields) {
        if (h.size == 40) {
            end += h.compression == 6 ? 16 : 12;
            NeedHeader(b, end, fileName);
        }
        const std::size_t at = kFileHeaderSize + 40;
        red = U32(b, at);
        green = U32(b, at + 4);
        blue = U32(b, at + 8);
    } else if (bits == 16) {
        red = 0x7C00, green = 0x03E0, blue = 0x001F;
    }
    layout.channels = {MaskChannel(fileName, "blue mask", blue, bits), MaskChannel(fileName, "green mask", green, bits),
                       MaskChannel(fileName, "red mask", red, bits)};
    if ((red | green | blue) == 0)
        BadField(fileName, "bit-field masks", "0, 0, 0", "red, green and blue all empty");
    return end;
}

// The pixel data starts after the headers and inside the file.
std::size_t ReadPixelOffset(std::uint64_t fileSize, std::uint32_t offset, std::size_t headersEnd,
                            const std::string& fileName)
{
    if (offset < headersEnd)
        BadField(fileName, "pixel data offset", std::to_string(offset),
                 "inside the headers, which end at byte " + std::to_string(headersEnd));
    if (offset > fileSize)
        Fail(fileName, "the file is cut short: it ends at byte " + std::to_string(fileSize) +
                           ", before its pixel data starts at byte " + std::to_string(offset));
    return offset;
}

// The fewest bytes of pixel data the layout can be read from: uncompressed
// rows but the last one's padding, which writers often leave out; RLE data at
// least one two-byte code.
std::uint64_t PixelBytesNeeded(const Layout& layout)
{
    if (IsRle(layout.coding))
        return 2;
    const std::uint64_t rowBits = static_cast<std::uint64_t>(layout.width) * layout.bitsPerPixel;
    const std::uint64_t stride = (rowBits + 31) / 32 * 4;
    return stride * static_cast<std::uint64_t>(layout.height - 1) + (rowBits + 7) / 8;
}

// Where the pixel data starts when the offset points inside the palette the
// header declares: the offset is wrong, and the pixel data follows the
// palette, if the file holds it there.
std::size_t AfterDeclaredPalette(std::uint64_t fileSize, std::size_t paletteEnd, const Layout& layout,
                                 const std::string& fileName)
{
    if (fileSize - paletteEnd < PixelBytesNeeded(layout))
        Fail(fileName, "the pixel data offset " + std::to_string(layout.pixelOffset) +
                           " points inside the palette, which ends at byte " + std::to_string(paletteEnd));
    return paletteEnd;
}

// Index i of a picture without palette entries is the grey i * 255 / (2^bits - 1).
void FillGreyPalette(unsigned bits, Layout& layout)
{
    const unsigned last = (1u << bits) - 1;
    for (unsigned i = 0; i <= last; ++i)
        std::fill_n(layout.palette.begin() + 3 * i, 3, static_cast<std::uint8_t>(i * 255 / last));
}

// The palette of 1- to 8-bit pictures: 3-byte entries after a core header,
// 4-byte ones otherwise. Its size is "colours used", and the pixel data comes
// after it all; or when that is 0 (or absent) the room before the pixel
// data. At most 2^bits entries are used. Deeper pictures use no palette,
// whatever "colours used" says.
void ReadPalette(Bytes b, std::uint64_t fileSize, const InfoHeader& h, std::size_t start, Layout& layout,
                 const std::string& fileName)
{
    const unsigned bits = h.bitsPerPixel;
    if (IsEmbedded(layout.coding) || bits > 8)
        return;
    const std::size_t entry = h.family == Family::Core ? 3 : 4;
    std::size_t count = (layout.pixelOffset - start) / entry;
    if (h.colorsUsed != 0) {
        const std::uint64_t bytes = std::uint64_t{h.colorsUsed} * entry;
        if (bytes > fileSize - start)
            BadField(fileName, "colours used", std::to_string(h.colorsUsed),
                     "a palette of " + std::to_string(bytes) + " bytes, but only " +
                         std::to_string(fileSize - start) + " bytes follow the headers");
        if (layout.pixelOffset < start + bytes)
            layout.pixelOffset = AfterDeclaredPalette(fileSize, start + bytes, layout, fileName);
        count = h.colorsUsed;
    }
    count = std::min(count, std::size_t{1} << bits);
    if (count == 0)
        FillGreyPalette(bits, layout);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* color = b.data() + start + i * entry;
        std::copy_n(color, 3, layout.palette.begin() + static_cast<std::ptrdiff_t>(3 * i));
    }
}

// Uncompressed pixel data must all be there; RLE data may end the picture early.
void CheckExtent(std::uint64_t fileSize, const Layout& layout, const std::string& fileName)
{
    if (layout.coding != Coding::Rgb && layout.coding != Coding::BitFields)
        return;
    const std::uint64_t needed = PixelBytesNeeded(layout);
    const std::uint64_t present = fileSize - layout.pixelOffset;
    if (present < needed)
        Fail(fileName, "the file is cut short: its pixel data ends at byte " + std::to_string(present) + " of " +
                           std::to_string(needed));
}

} // namespace

Layout ReadLayout(Bytes b, std::uint64_t fileSize, const std::string& fileName, std::uint64_t maxPixels)
{
    const std::uint32_t offset = ReadFileHeader(b, fileName);
    const InfoHeader header = ReadInfoHeader(b, fileName);
    Layout layout;
    layout.coding = ReadCoding(header, fileName);
    layout.bitsPerPixel = ReadDepth(header, layout.coding, fileName);
    layout.imageSize = header.imageSize;
    ReadSize(header, maxPixels, layout, fileName);
    const std::size_t headersEnd = ReadMasks(b, header, layout, fileName);
    layout.pixelOffset = ReadPixelOffset(fileSize, offset, headersEnd, fileName);
    ReadPalette(b, fileSize, header, headersEnd, layout, fileName);
    CheckExtent(fileSize, layout, fileName);
    return layout;
}

} // namespace bmp
