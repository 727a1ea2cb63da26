// The headers of a BMP file, read stage by stage: the file header, the info
// header of one of three families, the compression and bit depth, the
// picture's size, the bit-field masks, the pixel data offset, the palette
// and the extent of the pixel data, each checked against the file.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "formats/bmp/format.h"
#include "formats/signatures.h"
#include "formats/stream.h"
#include "core/translate.h"

namespace formats {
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

void NeedHeader(Bytes b, std::size_t end, const std::string& fileName)
{
    if (b.size() < end)
        Fail(fileName, Fault::Damaged, _("it ends at byte %zu, inside its header of %zu bytes"), b.size(), end);
}

// Bytes that do not start with "BM": what they seem to be, as far as can be
// told. A kind of picture ReadPicture reads is named as such, one of another
// kind by its name and as one this program cannot read. "PNG" after the
// first byte is a PNG signature, damaged where the rest of it differs, as a
// transfer that takes the file for text leaves it. Text is printable ASCII
// and its white space: bytes from 0x80 on may be text in some encoding, but
// as often the start of a binary file.
[[noreturn]] void NotBmp(Bytes b, const std::string& fileName)
{
    if (StartsWith(b, kPngSignature))
        Fail(fileName, Fault::NotBmp, _("it seems to be a PNG picture"));
    if (b.size() >= 4 && std::equal(kPngSignature.begin() + 1, kPngSignature.begin() + 4, b.begin() + 1))
        Fail(fileName, Fault::Damaged, _("it starts as a PNG picture does, but its PNG signature is damaged"));
    if (StartsWith(b, kJpegStart))
        Fail(fileName, Fault::NotBmp, _("it seems to be a JPEG picture"));
    if (IsTiff(b))
        Fail(fileName, Fault::NotBmp, _("it seems to be a TIFF picture"));
    if (const std::string_view kind = UnreadKind(b); !kind.empty())
        FailUnreadKind(fileName, kind);
    const std::size_t probe = std::min<std::size_t>(b.size(), 256);
    const bool text = std::all_of(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(probe), [](std::uint8_t c) {
        return c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F);
    });
    if (text)
        Fail(fileName, Fault::NotBmp, _("it seems to be text"));
    Fail(fileName, Fault::NotPicture, _("it starts as no BMP, PNG, JPEG or TIFF file does"));
}

// The 14-byte file header: "BM", the file's size (not trusted) and, at byte
// 10, the offset of the pixel data. Returns that offset.
std::uint32_t ReadFileHeader(Bytes b, const std::string& fileName)
{
    if (b.empty())
        Fail(fileName, Fault::NotBmp, _("it is empty"));
    if (b.size() < 2 || b[0] != 'B' || b[1] != 'M')
        NotBmp(b, fileName);
    NeedHeader(b, kFileHeaderSize + 4, fileName); // up to the info header's size
    return U32(b, 10);
}

// The fields every info header starts with after its size: width, height,
// colour planes and depth; width and height take sizeBytes bytes each, 2 in
// OS/2 1.x headers and 4, signed, in the others.
InfoHeader ReadSizeAndDepth(Bytes info, std::size_t sizeBytes)
{
    InfoHeader h;
    const auto dimension = [&](std::size_t at) -> std::int64_t {
        return sizeBytes == 2 ? U16(info, at) : static_cast<std::int32_t>(U32(info, at));
    };
    h.width = dimension(4);
    h.height = dimension(4 + sizeBytes);
    h.planes = U16(info, 4 + 2 * sizeBytes);
    h.bitsPerPixel = U16(info, 6 + 2 * sizeBytes);
    return h;
}

// OS/2 1.x: 16-bit width and height, planes and depth; no compression and no
// colour count, so the palette fills the room before the pixel data.
InfoHeader ReadCoreHeader(Bytes info)
{
    InfoHeader h = ReadSizeAndDepth(info, 2);
    h.family = Family::Core;
    return h;
}

// Windows headers and OS/2 2.x headers share their first 40 bytes. Windows:
// 40 bytes; 52 and 56 add the red, green, blue and alpha masks, read with the
// compression; 108 and 124 a colour space and a profile, ignored: pixels are
// taken as sRGB. OS/2 2.x: cut anywhere after the depth (the fields past the
// end are 0), then units, halftoning and colour encoding, all ignored.
InfoHeader ReadCommonHeader(Bytes info, Family family)
{
    std::array<std::uint8_t, 40> common{};
    std::copy_n(info.begin(), std::min(info.size(), common.size()), common.begin());
    InfoHeader h = ReadSizeAndDepth(common, 4);
    h.family = family;
    h.compression = U32(common, 16);
    h.imageSize = U32(common, 20);
    h.colorsUsed = U32(common, 32);
    return h;
}

InfoHeader ReadInfoHeader(Bytes b, const std::string& fileName)
{
    const std::uint32_t size = U32(b, kFileHeaderSize);
    const bool windows = size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
    if (size != 12 && !windows && (size < 16 || size > 64))
        Fail(fileName, Fault::Damaged, _("its info header is %u bytes long, which no kind of BMP has"), size);
    NeedHeader(b, kFileHeaderSize + size, fileName);
    const Bytes info = b.subspan(kFileHeaderSize, size);
    InfoHeader h = size == 12 ? ReadCoreHeader(info) : ReadCommonHeader(info, windows ? Family::Windows : Family::Os2);
    h.size = size;
    if (h.planes != 1)
        Fail(fileName, Fault::Damaged, _("its header gives %u colour planes, where a BMP file has 1"), h.planes);
    return h;
}

// The name of a compression that needs a certain depth, or is RLE.
const char* CompressionName(std::uint32_t compression)
{
    switch (compression) {
    case 1: return "RLE8";
    case 2: return "RLE4";
    case 3: return "BI_BITFIELDS";
    case 4: return "RLE24"; // named only where the coding is RLE24, in an OS/2 2.x header
    case 6: return "BI_ALPHABITFIELDS";
    default: return "";
    }
}

const char* FamilyName(Family family)
{
    return family == Family::Core ? "OS/2 1.x" : family == Family::Os2 ? "OS/2 2.x" : "Windows";
}

// Compressions 3, 5 and 6 of an OS/2 2.x header and 7 and beyond of any.
[[noreturn]] void Unsupported(const std::string& fileName, std::uint32_t compression, bool os2)
{
    if (os2 && compression == 3)
        Fail(fileName, Fault::Unsupported, _("Huffman 1D compression (3 in an OS/2 2.x header) is not supported"));
    if (compression >= 11 && compression <= 13)
        Fail(fileName, Fault::Unsupported, _("CMYK colours (compression %u) are not supported"), compression);
    Fail(fileName, Fault::Unsupported, _("compression %u is unknown to this program"), compression);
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
    if (IsEmbedded(coding))
        return bits;
    const bool exists = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
                        bits == 32 || bits == 64;
    if (!exists)
        Fail(fileName, Fault::Damaged, _("its header gives %u bits per pixel, which no BMP file has"), bits);
    if ((h.family == Family::Core && bits >= 16 && bits != 24) || (h.family == Family::Os2 && bits == 64))
        Fail(fileName, Fault::Unsupported, _("%u-bit %s pictures are not supported"), bits, FamilyName(h.family));
    const auto need = [&](unsigned needed) {
        if (bits != needed)
            Fail(fileName, Fault::Damaged, _("its header gives %u bits per pixel, but %s compression needs %u"), bits,
                 CompressionName(h.compression), needed);
    };
    if (coding == Coding::Rle8)
        need(8);
    if (coding == Coding::Rle4)
        need(4);
    if (coding == Coding::Rle24)
        need(24);
    if (coding == Coding::BitFields && bits != 16 && bits != 32)
        Fail(fileName, Fault::Damaged, _("its header gives %u bits per pixel, but %s compression needs 16 or 32"),
             bits, CompressionName(h.compression));
    return bits;
}

// Width and height against each other, the coding and the ceiling on pixels.
void ReadSize(const InfoHeader& h, std::uint64_t maxPixels, Layout& layout, const std::string& fileName)
{
    if (h.width <= 0)
        Fail(fileName, Fault::Damaged, _("its header gives the width as %lld pixels"), static_cast<long long>(h.width));
    if (h.height == 0)
        Fail(fileName, Fault::Damaged, _("its header gives the height as 0 pixels"));
    const bool topDown = h.height < 0;
    if (topDown && IsRle(layout.coding))
        Fail(fileName, Fault::Unsupported, _("%s pictures stored top-down (height %lld) are not supported"),
             CompressionName(h.compression), static_cast<long long>(h.height));
    const std::int64_t rows = topDown ? -h.height : h.height;
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(rows);
    if (pixels > maxPixels || rows > INT32_MAX)
        Fail(fileName, Fault::TooLarge, _("%lld x %lld pixels is over the limit of %s"),
             static_cast<long long>(h.width), static_cast<long long>(rows), Grouped(maxPixels).c_str());
    layout.width = static_cast<int>(h.width);
    layout.height = static_cast<int>(rows);
    layout.topDown = topDown;
}

// The channel a mask is of, which its messages name.
enum class Colour { Blue, Green, Red };

Channel MaskChannel(const std::string& fileName, Colour colour, std::uint32_t mask, unsigned bitsPerPixel)
{
    if (mask == 0)
        return {};
    if (bitsPerPixel < 32 && (mask >> bitsPerPixel) != 0)
        Fail(fileName, Fault::Damaged,
             colour == Colour::Blue    ? _("its blue mask 0x%08X has bits outside the %u-bit pixel")
             : colour == Colour::Green ? _("its green mask 0x%08X has bits outside the %u-bit pixel")
                                       : _("its red mask 0x%08X has bits outside the %u-bit pixel"),
             mask, bitsPerPixel);
    const auto shift = static_cast<unsigned>(std::countr_zero(mask));
    const std::uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0)
        Fail(fileName, Fault::Damaged,
             colour == Colour::Blue    ? _("its blue mask 0x%08X has bits that are not next to each other")
             : colour == Colour::Green ? _("its green mask 0x%08X has bits that are not next to each other")
                                       : _("its red mask 0x%08X has bits that are not next to each other"),
             mask);
    return {shift, static_cast<unsigned>(std::popcount(run))};
}

// The alpha mask of bit fields: in headers of 56 bytes and more, or the
// fourth mask after a 40-byte header of BI_ALPHABITFIELDS. A mask that is
// no run of bits inside the pixel, or that shares bits with a colour, gives
// no alpha, and the picture reads as it did before alpha was read.
Channel ReadAlphaMask(Bytes b, const InfoHeader& h, std::uint32_t colours)
{
    if (h.size < 56 && !(h.size == 40 && h.compression == 6))
        return {};
    const std::uint32_t mask = U32(b, kFileHeaderSize + 52);
    if (mask == 0 || (mask & colours) != 0 || (h.bitsPerPixel < 32 && (mask >> h.bitsPerPixel) != 0))
        return {};
    const auto shift = static_cast<unsigned>(std::countr_zero(mask));
    const std::uint32_t run = mask >> shift;
    if ((run & (run + 1)) != 0)
        return {};
    return {shift, static_cast<unsigned>(std::popcount(run))};
}

// The channels of 16- and 32-bit pixels: the default layouts (x1555, x888)
// without bit-field compression, else masks inside headers of 52 bytes and
// more, or after a 40-byte one (three, or four with alpha), and the alpha
// mask where bit fields give one. Returns where the headers end.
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
        layout.alpha = ReadAlphaMask(b, h, red | green | blue);
    } else if (bits == 16) {
        red = 0x7C00, green = 0x03E0, blue = 0x001F;
    }
    layout.channels = {MaskChannel(fileName, Colour::Blue, blue, bits),
                       MaskChannel(fileName, Colour::Green, green, bits),
                       MaskChannel(fileName, Colour::Red, red, bits)};
    if ((red | green | blue) == 0)
        Fail(fileName, Fault::Damaged, _("its bit-field masks hold no red, green or blue"));
    return end;
}

// The pixel data starts after the headers and inside the file.
std::size_t ReadPixelOffset(std::uint64_t fileSize, std::uint32_t offset, std::size_t headersEnd,
                            const std::string& fileName)
{
    if (offset < headersEnd)
        Fail(fileName, Fault::Damaged,
             _("its pixel data would start at byte %u, inside its headers, which end at byte %zu"), offset, headersEnd);
    if (offset > fileSize)
        Fail(fileName, Fault::Damaged, _("it ends at byte %llu, before its pixel data starts at byte %u"),
             static_cast<unsigned long long>(fileSize), offset);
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
        Fail(fileName, Fault::Damaged, _("its pixel data offset %zu points inside its palette, which ends at byte %zu"),
             layout.pixelOffset, paletteEnd);
    return paletteEnd;
}

// Index i of a picture without palette entries is the grey i * 255 / (2^bits - 1).
void FillGreyPalette(unsigned bits, Layout& layout)
{
    const unsigned last = (1u << bits) - 1;
    for (unsigned i = 0; i <= last; ++i)
        std::fill_n(layout.palette.begin() + 3 * i, 3, static_cast<std::uint8_t>(i * 255 / last));
}

// The palette "colours used" declares, of which the pixels index at most
// 2^bits entries: a longer one is cut to those before it is placed, since
// its further entries are never read and writers that declare more (300
// colours for 256 entries) still put the pixel data where the offset says.
// Returns the entries used.
std::size_t ReadDeclaredPalette(std::uint64_t fileSize, const InfoHeader& h, std::size_t start, std::size_t entry,
                                Layout& layout, const std::string& fileName)
{
    const std::size_t used = std::min<std::size_t>(h.colorsUsed, std::size_t{1} << h.bitsPerPixel);
    const std::uint64_t bytes = std::uint64_t{used} * entry, follow = fileSize - start;
    if (bytes > follow && used == h.colorsUsed)
        Fail(fileName, Fault::Damaged,
             _("its header gives %u palette colours, %llu bytes, but only %llu bytes follow the headers"),
             h.colorsUsed, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(follow));
    if (bytes > follow)
        Fail(fileName, Fault::Damaged,
             _("its header gives %u palette colours, of which %u-bit pixels use %zu, %llu bytes, but only %llu bytes "
               "follow the headers"),
             h.colorsUsed, h.bitsPerPixel, used, static_cast<unsigned long long>(bytes),
             static_cast<unsigned long long>(follow));
    if (layout.pixelOffset < start + bytes)
        layout.pixelOffset = AfterDeclaredPalette(fileSize, start + bytes, layout, fileName);
    return used;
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
    if (h.colorsUsed != 0)
        count = ReadDeclaredPalette(fileSize, h, start, entry, layout, fileName);
    count = std::min(count, std::size_t{1} << bits);
    if (count == 0)
        FillGreyPalette(bits, layout);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* color = b.data() + start + i * entry;
        std::copy_n(color, 3, layout.palette.begin() + static_cast<std::ptrdiff_t>(3 * i));
    }
}

// Uncompressed pixel data must all be there; RLE data may end the picture
// early. The message counts bytes of the file, as a user sees its size.
void CheckExtent(std::uint64_t fileSize, const Layout& layout, const std::string& fileName)
{
    if (layout.coding != Coding::Rgb && layout.coding != Coding::BitFields)
        return;
    const std::uint64_t needed = PixelBytesNeeded(layout);
    if (fileSize - layout.pixelOffset < needed)
        Fail(fileName, Fault::Damaged, _("it ends at byte %llu, but its pixel data would end at byte %llu"),
             static_cast<unsigned long long>(fileSize), static_cast<unsigned long long>(layout.pixelOffset + needed));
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

} // namespace formats
