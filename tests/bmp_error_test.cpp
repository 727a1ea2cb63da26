// Every way the reader refuses a file, and the sentence it says: always the
// file's name first, then what that means to the user (not a BMP file,
// damaged, too large, a kind that cannot be shown), then where and which
// field and value are at fault.
// One table a stage of the reading: file header, info header, compression
// and depth, size, masks, offset and palette, pixel data.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "formats/bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"

using namespace bmptest;

namespace {

// The reader is handed this text beside the bytes, so no file of this name has to exist. Said puts
// the same text before each expected sentence, which makes the folders part of what is compared.
const char kName[] = "/some/folder/picture.bmp";

// Turns a refusal into text that a case can compare. A file that loads gives its size in
// parentheses, so a case can expect success as well, and one that loads by mistake fails with a
// readable difference such as (loaded 3x2). Exceptions of types not derived from Exception pass
// through and fail the test.
std::string ErrorOf(const Bytes& bytes, std::uint64_t maxPixels)
{
    try {
        const TBitmap bitmap = ReadBmp(bytes, kName, maxPixels);
        return "(loaded " + std::to_string(bitmap.GetWidth()) + "x" + std::to_string(bitmap.GetHeight()) + ")";
    } catch (const Exception& e) {
        return e.what();
    }
}

// Builds the whole message, so that one comparison covers the name, the separator and the
// sentence.
std::string Said(const std::string& what)
{
    return std::string(kName) + ": " + what;
}

// Expected where the first bytes match no known signature and do not pass for text either. The
// name is still missing here; the cases add it with Said.
const char* const kNoPicture = "not a picture file this program reads: it starts as no BMP, PNG, JPEG or TIFF file does";

// The bytes of a literal, NULs among them.
template <std::size_t N>
Bytes Literal(const char (&text)[N])
{
    // N counts the NUL that ends the literal, hence N - 1. Text would stop at the first NUL
    // inside: of the WebP literal it would keep RIFF and the byte 0x24 and lose the part that
    // names the kind.
    return Bytes(text, text + N - 1);
}

// Expected for a kind that is recognised by its signature but has no reader; kind is the name as
// the user sees it, such as JPEG 2000.
std::string Unread(const std::string& kind)
{
    return Said(kind + " files cannot be read; this program reads BMP, PNG, JPEG and TIFF files");
}

// A sound picture for a case to spoil in one place. The pixel bytes are sized for 24-bit rows
// padded to 4 bytes: width 2 gives (6 + 3) & ~3 = 8 a row, so 2 x 2 has 16 bytes and the file,
// with 54 bytes of headers, 70. The height must not be negative, as it is converted to an unsigned
// size. A later change of depth or size leaves the pixel bytes as they are.
BmpFields Plain(int width = 2, int height = 2)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.pixels.assign(static_cast<std::size_t>(height) * ((3 * width + 3) & ~3), 0x55);
    return f;
}

// The fields with one change.
BmpFields With(BmpFields f, const std::function<void(BmpFields&)>& change)
{
    // f is a copy, so the caller's fields stay as they were. The change takes effect before
    // WriteBmp lays out the file, unlike Patched32, which alters a file already laid out.
    change(f);
    return f;
}

// Takes bytes from 0x80 on as well, as in the Latin-1 case. A literal passed here ends at its
// first NUL; Literal keeps what follows.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Keeps the first size bytes, as a broken-off transfer would. The headers still describe the whole
// file. A size beyond the end would append zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// Overwrites one field of a finished file, so that it contradicts a layout that stays in place.
// The cases use byte 10, the pixel data offset, and byte 14, the size of the info header.
Bytes Patched32(Bytes bytes, std::size_t at, std::uint32_t value)
{
    Put32(bytes, at, value);
    return bytes;
}

// One refused file with the exact message it must give. The second argument picks the constructor:
// raw bytes are taken as they are, fields go through WriteBmp first.
struct Case {
    Case(std::string caseName, Bytes bytes, std::string what, std::uint64_t ceiling = kBmpMaxPixels)
        : name(std::move(caseName)), file(std::move(bytes)), message(std::move(what)), maxPixels(ceiling)
    {
    }
    // The file is written while the table is being built, so the test itself only reads.
    Case(std::string caseName, const BmpFields& fields, std::string what, std::uint64_t ceiling = kBmpMaxPixels)
        : Case(std::move(caseName), WriteBmp(fields), std::move(what), ceiling)
    {
    }

    // Becomes part of the test's name. GoogleTest accepts letters, digits and underscores there,
    // and no name twice in one table.
    std::string name;
    Bytes file;
    std::string message; // whole, with the file's name
    // The ceiling handed to the reader. It can lower the program's own limit but not raise it, as
    // the case with UINT64_MAX shows.
    std::uint64_t maxPixels;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// Without this, GoogleTest would number the cases, and a failure or a filter would not tell which
// one is meant.
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// Has no state of its own: the tables share one test body and differ in the prefix under which
// they are instantiated.
class Refusal : public testing::TestWithParam<Case> {};

// Files whose first bytes are not those of a BMP file, and one that stops right after them. A
// signature alone is not always enough: RIFF needs WEBP at byte 8, an ftyp box is told apart by
// its brands, and an icon must hold at least one picture. The last case has 2 of the 18 bytes
// needed to learn the header's kind: 14 of file header and 4 of info header size.
std::vector<Case> FileHeaderCases()
{
    // Bytes is spelled out in the rows, even for the empty file, because a bare pair of braces
    // would fit both constructors of Case.
    return {
        {"Empty", Bytes{}, Said("not a BMP file: it is empty")},
        {"Png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
         Said("not a BMP file: it seems to be a PNG picture")},
        {"Jpeg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, Said("not a BMP file: it seems to be a JPEG picture")},
        {"Tiff", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}, Said("not a BMP file: it seems to be a TIFF picture")},
        {"BigTiff", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}, Said("not a BMP file: it seems to be a TIFF picture")},
        {"Text", Text("hello, this is no picture\n"), Said("not a BMP file: it seems to be text")},
        {"Binary", Bytes{0, 1, 2, 3}, Said(kNoPicture)},
        {"LoneB", Bytes{'B'}, Said("not a BMP file: it seems to be text")},
        // Bytes from 0x80 on are no text: the start of a JPEG file, cut short, or a word of Latin-1.
        {"JpegStartAlone", Bytes{0xFF, 0xD8}, Said(kNoPicture)},
        {"Latin1Text", Text("caf\xE9"), Said(kNoPicture)},
        // Kinds this program does not read, named by their signatures.
        {"Gif", Text("GIF89a\x01"), Unread("GIF")},
        {"Gif87", Text("GIF87a\x01"), Unread("GIF")},
        {"WebP", Literal("RIFF\x24\0\0\0WEBPVP8 "), Unread("WebP")},
        {"RiffOfSound", Literal("RIFF\x24\0\0\0WAVEfmt "), Said(kNoPicture)},
        {"Jpeg2000", Bytes{0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'}, Unread("JPEG 2000")},
        {"Jpeg2000Codestream", Bytes{0xFF, 0x4F, 0xFF, 0x51, 0, 47}, Unread("JPEG 2000")},
        {"JpegXl", Bytes{0xFF, 0x0A, 0xFA, 0x1F}, Unread("JPEG XL")},
        {"Heif", Bytes{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'},
         Unread("HEIF")},
        {"Avif", Bytes{0, 0, 0, 28, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0, 'a', 'v', 'i', 'f', 'm', 'i', 'f', '1',
                       'm', 'i', 'a', 'f'},
         Unread("AVIF")},
        {"AvifOnlyAmongTheCompatibleBrands",
         Bytes{0, 0, 0, 20, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1', 0, 0, 0, 0, 'a', 'v', 'i', 'f'}, Unread("AVIF")},
        {"Mp4Video", Bytes{0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0, 'm', 'p', '4', '1'},
         Said(kNoPicture)},
        {"Pdf", Text("%PDF-1.7\n"), Unread("PDF")},
        {"PostScript", Text("%!PS-Adobe-3.0\n"), Unread("PostScript")},
        {"Photoshop", Literal("8BPS\0\x01"), Unread("PSD")},
        {"Djvu", Literal("AT&TFORM\0\0"), Unread("DjVu")},
        {"Jbig2", Bytes{0x97, 'J', 'B', '2', '\r', '\n', 0x1A, '\n'}, Unread("JBIG2")},
        {"Ppm", Text("P6\n3 2\n255\n"), Unread("Netpbm")},
        {"Icon", Bytes{0, 0, 1, 0, 1, 0, 16, 16}, Unread("ICO")},
        {"IconOfNoPictures", Bytes{0, 0, 1, 0, 0, 0}, Said(kNoPicture)},
        // Line ends turned from CR LF into LF, and the high bit cleared, by transfers that took it for text.
        {"PngSignatureWithItsLineEndsChanged", Bytes{0x89, 'P', 'N', 'G', '\n', 0x1A, '\n', 0, 0, 0, 13},
         Said("the file is damaged: it starts as a PNG picture does, but its PNG signature is damaged")},
        {"PngSignatureWithoutItsHighBit", Bytes{0x09, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
         Said("the file is damaged: it starts as a PNG picture does, but its PNG signature is damaged")},
        {"CutBeforeTheHeaderSize", Text("BM"), Said("the file is damaged: it ends at byte 2, inside its header of 18 bytes")},
    };
}

// Files that end inside their headers, or whose info header has an impossible size or plane count.
// The header length in the message grows with what the header announces: 14 + 40 = 54 bytes, and
// 54 + 12 = 66 when three masks of 4 bytes follow.
std::vector<Case> InfoHeaderCases()
{
    std::vector<Case> cases = {
        {"CutInsideTheInfoHeader", Cut(WriteBmp(Plain()), 40),
         Said("the file is damaged: it ends at byte 40, inside its header of 54 bytes")},
        {"CutInsideTheMasks", Cut(WriteBmp(With(Plain(), [](BmpFields& f) {
                                      // Compression 3 after a 40-byte header is what makes the
                                      // masks part of the headers. Cutting at byte 60 leaves one
                                      // mask and half of the next.
                                      f.bitsPerPixel = 16;
                                      f.compression = 3;
                                  })),
                                  60), // the masks end at byte 66
         Said("the file is damaged: it ends at byte 60, inside its header of 66 bytes")},
        {"NoPlanes", With(Plain(), [](BmpFields& f) { f.planes = 0; }),
         Said("the file is damaged: its header gives 0 colour planes, where a BMP file has 1")},
        {"ThreePlanesInACoreHeader", With(Plain(), [](BmpFields& f) {
             // A 12-byte header keeps its plane count at another place than the longer ones, so
             // the check is tried there too.
             f.headerSize = 12;
             f.planes = 3;
         }),
         Said("the file is damaged: its header gives 3 colour planes, where a BMP file has 1")},
    };
    // Mostly the neighbours of sizes that do load, such as 11 and 13 beside 12 or 107 and 109
    // beside 108. The file has 70 bytes, so from 65 on the announced header would also run past
    // its end; the message must still blame the size, which means the size is judged before the
    // length. The largest value shows that adding 14 to it does not wrap round to something small.
    for (std::uint32_t size : {0u, 11u, 13u, 15u, 65u, 66u, 100u, 107u, 109u, 123u, 125u, 0xFFFFFFFFu})
        cases.push_back({"HeaderSize" + std::to_string(size), Patched32(WriteBmp(Plain()), 14, size),
                         Said("the file is damaged: its info header is " + std::to_string(size) +
                              " bytes long, which no kind of BMP has")});
    return cases;
}

// Separates two verdicts: a kind that exists or might exist but cannot be shown, and a header that
// contradicts itself and so is damaged. The same number can mean different things by header, which
// is why the header size is an argument of the cases.
std::vector<Case> CompressionAndDepthCases()
{
    const std::string kKind = "this kind of BMP cannot be shown: ";
    // The pixel bytes stay those of a 24-bit picture whatever the depth. At 64 bits a 2 x 2
    // picture would need 32 bytes and has 16, yet the expected message names the kind, so these
    // checks must come before the one for pixel data.
    const auto compression = [](std::uint32_t value, std::uint16_t bits, std::uint32_t headerSize = 40) {
        return With(Plain(), [=](BmpFields& f) {
            f.compression = value;
            f.bitsPerPixel = bits;
            f.headerSize = headerSize;
        });
    };
    // The first two rows give a depth of 0, which is refused by itself further down. That they
    // name the compression fixes the order: compression first, then depth.
    std::vector<Case> cases = {
        {"Cmyk", compression(11, 0), Said("this kind of BMP cannot be shown: CMYK colours (compression 11) are not supported")},
        {"UnknownCompression", compression(99, 0), Said("this kind of BMP cannot be shown: compression 99 is unknown to this program")},
        // In an OS/2 2.x header, 3 is Huffman 1D, and 5 (a PNG picture in a Windows header) is nothing.
        {"Huffman", compression(3, 1, 64),
         Said("this kind of BMP cannot be shown: Huffman 1D compression (3 in an OS/2 2.x header) is not supported")},
        {"Os2Compression5", compression(5, 24, 64), Said("this kind of BMP cannot be shown: compression 5 is unknown to this program")},
        {"BitFieldsAt24Bits", compression(3, 24),
         Said("the file is damaged: its header gives 24 bits per pixel, but BI_BITFIELDS compression needs 16 or 32")},
        {"BitFieldsAt64Bits", compression(3, 64),
         Said("the file is damaged: its header gives 64 bits per pixel, but BI_BITFIELDS compression needs 16 or 32")},
        // A core header knows no 16, 32 or 64 bits, an OS/2 2.x header no 64.
        {"Core32Bits", compression(0, 32, 12), Said(kKind + "32-bit OS/2 1.x pictures are not supported")},
        {"Core64Bits", compression(0, 64, 12), Said(kKind + "64-bit OS/2 1.x pictures are not supported")},
        {"Os2With64Bits", compression(0, 64, 64), Said(kKind + "64-bit OS/2 2.x pictures are not supported")},
    };
    // Depths next to or between the valid ones, with no compression, so that the depth is the sole
    // fault. 30000 stands for a field filled with rubbish.
    for (std::uint16_t bits : {0, 3, 5, 12, 15, 48, 30000})
        cases.push_back({"Depth" + std::to_string(bits), compression(0, bits),
                         Said("the file is damaged: its header gives " + std::to_string(bits) +
                              " bits per pixel, which no BMP file has")});
    return cases;
}

// Sizes of zero or less, and pixel counts around the ceiling. A negative height is no fault, as it
// marks rows stored from the top; a negative width is.
std::vector<Case> SizeCases()
{
    // Starts from empty fields and not from Plain, which would allocate the pixels: 1.2 GB for
    // 20000 x 20000.
    const auto sized = [](std::int32_t width, std::int32_t height, std::uint16_t bits = 24) {
        return With(BmpFields{}, [=](BmpFields& f) {
            f.width = width;
            f.height = height;
            f.bitsPerPixel = bits;
        });
    };
    // 268,435,456 is 16384 x 16384. The message groups the digits of the limit but not those of
    // the width and height.
    const std::string ceiling = " pixels is over the limit of 268,435,456";
    const std::string large = "the picture is too large: ";
    // INT_MIN has no positive counterpart in 32 bits, so its 2147483648 rows must be counted in a
    // wider type. Multiplied by INT_MAX columns they come close to 2^62, which still fits 64 bits.
    return {
        {"NoWidth", Plain(0, 2), Said("the file is damaged: its header gives the width as 0 pixels")},
        {"NegativeWidth", sized(-127, 2), Said("the file is damaged: its header gives the width as -127 pixels")},
        {"LeastWidth", sized(INT_MIN, 2), Said("the file is damaged: its header gives the width as -2147483648 pixels")},
        {"NoHeight", sized(2, 0), Said("the file is damaged: its header gives the height as 0 pixels")},
        {"NoHeightInACoreHeader", With(sized(2, 0), [](BmpFields& f) { f.headerSize = 12; }),
         Said("the file is damaged: its header gives the height as 0 pixels")},
        // Checked before the pixel data, which these files do not have.
        {"TooLarge", sized(20000, 20000), Said(large + "20000 x 20000" + ceiling)},
        {"TooLargeTopDown", sized(INT_MAX, INT_MIN, 32), // 2^31 rows
         Said(large + "2147483647 x 2147483648" + ceiling)},
        {"TooWide", sized(INT_MAX, 1), Said(large + "2147483647 x 1" + ceiling)},
        // An RLE picture needs few bytes, so only the ceiling bounds it.
        {"TooLargeRle", With(sized(16385, 16384, 8), [](BmpFields& f) {
             // One column more than the limit allows: 16385 x 16384 = 268,451,840 pixels.
             f.compression = 1;
             // The end-of-bitmap code, a complete RLE stream in two bytes, so that the size is the
             // one thing to object to.
             f.pixels = {0, 1};
         }),
         Said(large + "16385 x 16384" + ceiling)},
        // Exactly at a (smaller) ceiling loads; one more pixel does not.
        {"AtTheCeiling", Plain(3, 2), "(loaded 3x2)", 6},
        {"AboveTheCeiling", Plain(3, 2), Said(large + "3 x 2 pixels is over the limit of 5"),
         5},
        {"NoCeilingAboveTheProgramsOwn", sized(1, INT_MIN), Said(large + "1 x 2147483648" + ceiling),
         UINT64_MAX},
    };
}

// Masks that cannot describe a channel. The array holds red, green, blue and alpha in this order.
std::vector<Case> MaskCases()
{
    // At 16 bits the pixel has bits 0 to 15, which decides what counts as outside it.
    const auto masks = [](std::array<std::uint32_t, 4> value) {
        return With(Plain(), [=](BmpFields& f) {
            f.bitsPerPixel = 16;
            f.compression = 3;
            f.masks = value;
        });
    };
    // 0xF00F covers bits 0-3 and 12-15, with a gap between them. 0x1F0000 is one unbroken run but
    // starts at bit 16, the first beyond the pixel.
    return {
        {"MaskWithAGap", masks({0xF00F, 0x00F0, 0x0F00, 0}),
         Said("the file is damaged: its red mask 0x0000F00F has bits that are not next to each other")},
        {"MaskOutsideThePixel", masks({0xF000, 0x00F0, 0x1F0000, 0}),
         Said("the file is damaged: its blue mask 0x001F0000 has bits outside the 16-bit pixel")},
        {"OnlyAlpha", masks({0, 0, 0, 0xFFFF}),
         Said("the file is damaged: its bit-field masks hold no red, green or blue")},
    };
}

// Pixel data offsets and palette sizes that do not fit the file. An offset inside the headers is
// refused at once, whereas one inside the palette is refused only if too few bytes follow the
// palette; the format tests hold the cases that load.
std::vector<Case> OffsetAndPaletteCases()
{
    // Declares a palette that is not there: what follows the headers is the 16 pixel bytes of
    // Plain. The count is cut to the 256 colours that 8 bits can index before it becomes bytes,
    // 256 * 4 = 1024. Multiplying 4294967295 by 4 first would overflow 32 bits.
    const auto coloursUsed = [](std::uint32_t count) {
        return With(Plain(), [=](BmpFields& f) {
            f.bitsPerPixel = 8;
            f.colorsUsed = count;
        });
    };
    // 252 colours declared, the offset at the end of the headers.
    const auto insidePalette = [](std::uint32_t compression, std::size_t pixelBytes) {
        BmpFields f = Plain(3, 2);
        f.bitsPerPixel = 8;
        f.compression = compression;
        // 252 entries of 4 bytes after 54 bytes of headers end at byte 1062.
        f.palette.assign(252, {1, 2, 3});
        f.colorsUsed = 252;
        // One byte too few in each case: 6 where the rows need 4 + 3 = 7, and 1 where an RLE code
        // takes 2.
        f.pixels.assign(pixelBytes, 0);
        // Patched after writing, so that the palette and pixels stay where they were and just the
        // offset is wrong.
        return Patched32(WriteBmp(f), 10, 54);
    };
    return {
        {"OffsetPastTheEnd", Cut(WriteBmp(With(Plain(), [](BmpFields& f) { f.pixelOffset = 1000; })), 500),
         Said("the file is damaged: it ends at byte 500, before its pixel data starts at byte 1000")},
        {"LargestOffset", Patched32(WriteBmp(Plain()), 10, 0xFFFFFFFF),
         Said("the file is damaged: it ends at byte 70, before its pixel data starts at byte 4294967295")},
        {"OffsetInsideTheHeaders", Patched32(WriteBmp(Plain()), 10, 20),
         Said("the file is damaged: its pixel data would start at byte 20, inside its headers, which end at byte 54")},
        {"ColoursUsedBeyondTheFile", coloursUsed(200),
         Said("the file is damaged: its header gives 200 palette colours, 800 bytes, but only 16 bytes follow the "
              "headers")},
        {"ColoursUsedBeyondTheDepthAndTheFile", coloursUsed(305402420),
         Said("the file is damaged: its header gives 305402420 palette colours, of which 8-bit pixels use 256, 1024 "
              "bytes, but only 16 bytes follow the headers")},
        {"MostColoursUsed", coloursUsed(0xFFFFFFFF),
         Said("the file is damaged: its header gives 4294967295 palette colours, of which 8-bit pixels use 256, "
              "1024 bytes, but only 16 bytes follow the headers")},
        // Pixel rows of 4 bytes, the last one at least 3: 7 bytes needed after the palette.
        {"OffsetInsideThePaletteWithoutPixelsAfterIt", insidePalette(0, 6),
         Said("the file is damaged: its pixel data offset 54 points inside its palette, which ends at byte 1062")},
        {"OffsetInsideThePaletteWithoutRleDataAfterIt", insidePalette(1, 1),
         Said("the file is damaged: its pixel data offset 54 points inside its palette, which ends at byte 1062")},
    };
}

// Files that end before their last pixel. The end named in the message leaves out the padding of
// the last row, since a file may lack that and still load.
std::vector<Case> PixelDataCases()
{
    // The needed end is 54 + 8 + 6 = 68, while the file has 70 bytes. Cutting 3 leaves 67, one too
    // few; cutting 2 would leave just enough.
    const Bytes plain = WriteBmp(Plain(2, 2)); // two rows of 8 bytes; the last one needs only 6
    return {
        {"CutInTheLastRow", Cut(plain, plain.size() - 3),
         Said("the file is damaged: it ends at byte 67, but its pixel data would end at byte 68")},
        {"NoPixelData", Cut(plain, 54), Said("the file is damaged: it ends at byte 54, but its pixel data would end at byte 68")},
        // 1 bit per pixel, 127 wide, 64 rows: 16 bytes a row.
        {"CutInTheMiddle", With(Plain(127, 64), [](BmpFields& f) {
             // The pixels start at 54 + 2 * 4 = 62, after a palette of two colours, and end at 62
             // + 64 * 16 = 1086.
             f.bitsPerPixel = 1;
             f.palette = {{0, 0, 0}, {255, 255, 255}};
             // Shrinks the much longer 24-bit data of Plain to 13 whole rows and 3 bytes, so the
             // file ends at 62 + 211 = 273.
             f.pixels.resize(211);
         }),
         Said("the file is damaged: it ends at byte 273, but its pixel data would end at byte 1086")},
        {"CutIn64BitRows", With(Plain(2, 2), [](BmpFields& f) {
             // Two pixels of 8 bytes make a row of 16 without padding, so both rows are needed in
             // full: 54 + 32 = 86, and 31 bytes reach 85.
             f.bitsPerPixel = 64;
             f.pixels.assign(31, 0);
         }),
         Said("the file is damaged: it ends at byte 85, but its pixel data would end at byte 86")},
    };
}

} // namespace

// Compares the complete sentence, so a change of wording in the reader has to be made in these
// tables too.
TEST_P(Refusal, SaysWhatIsWrong)
{
    EXPECT_EQ(ErrorOf(GetParam().file, GetParam().maxPixels), GetParam().message);
}

// Each table needs a line of this kind, or its cases do not run. The first argument leads the
// test's name, as in FileHeader/Refusal.SaysWhatIsWrong/Empty.
INSTANTIATE_TEST_SUITE_P(FileHeader, Refusal, testing::ValuesIn(FileHeaderCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(InfoHeader, Refusal, testing::ValuesIn(InfoHeaderCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(CompressionAndDepth, Refusal, testing::ValuesIn(CompressionAndDepthCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Size, Refusal, testing::ValuesIn(SizeCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(Masks, Refusal, testing::ValuesIn(MaskCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(OffsetAndPalette, Refusal, testing::ValuesIn(OffsetAndPaletteCases()), CaseName);
INSTANTIATE_TEST_SUITE_P(PixelData, Refusal, testing::ValuesIn(PixelDataCases()), CaseName);

// Tries other names than the one used by the tables, among them a path with backslashes and one
// with bytes beyond ASCII, which must come back unchanged.
TEST(BmpError, EveryMessageStartsWithTheFileName)
{
    // Passes as a BMP file by its first two bytes, then ends inside the header, so reading is sure
    // to fail.
    const Bytes bytes = Text("BMxx");
    for (const char* name : {"a.bmp", "C:\\pictures\\b.bmp", "/tmp/\xe5\x9c\x96.bmp", ""}) {
        try {
            ReadBmp(bytes, name);
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the remaining names are still tried.
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            // Searching backwards from position 0 can match at the very start or nowhere, which
            // makes this a test for a prefix.
            EXPECT_EQ(std::string(e.what()).rfind(std::string(name) + ": ", 0), 0u) << e.what();
        }
    }
}
