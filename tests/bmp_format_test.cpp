// The BMP variants the reader accepts, on fixtures built from their fields:
// each fixture and the rows it must load as.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"

using namespace bmptest;

namespace {

using Rows = std::vector<std::vector<Rgb>>;

// Each primary has one full channel, so a swap of channels or a shift by a pixel turns it into
// another colour.
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
// Three different values, 0x0C, 0x22 and 0x38 in hex, so that any exchange of channels shows;
// grey, white and black would hide it.
const Rgb kGrey{128, 128, 128}, kOdd{12, 34, 56};

// The picture most fixtures hold, 3 x 2.
const Rows kPicture = {{kRed, kGreen, kBlue}, {kWhite, kGrey, kOdd}};

// Writes the fields as a file in memory and reads it back with the default ceiling. A refusal
// escapes as an exception and fails the calling test.
TBitmap Read(const BmpFields& fields)
{
    const Bytes bytes = WriteBmp(fields);
    return ReadBmp(bytes, "test.bmp");
}

// kPicture with 8-bit indices into a 6-colour palette, rows stored bottom-up.
BmpFields Palette8(std::uint32_t headerSize = 40)
{
    BmpFields f;
    f.headerSize = headerSize;
    f.width = 3;
    f.height = 2;
    f.bitsPerPixel = 8;
    // The colours in reading order: indices 0 to 2 are the top row of kPicture and 3 to 5 the
    // bottom row.
    f.palette = {kRed, kGreen, kBlue, kWhite, kGrey, kOdd};
    // A 12-byte header has no such field; there the palette's length follows from where the pixel
    // data starts.
    if (headerSize != 12)
        f.colorsUsed = 6;
    // The bottom row comes first in the file, hence 3, 4, 5 before 0, 1, 2. PackRows pads each row
    // of 3 bytes to 4.
    f.pixels = PackRows({{3, 4, 5}, {0, 1, 2}}, 8);
    return f;
}

// kPicture in 24-bit rows.
BmpFields Rgb24(std::uint32_t headerSize = 40)
{
    BmpFields f;
    f.headerSize = headerSize;
    f.width = 3;
    f.height = 2;
    f.bitsPerPixel = 24;
    // Puts blue in the lowest byte, as the file stores a pixel lowest byte first in the order
    // blue, green, red. kOdd becomes 0x0C2238.
    auto v = [](Rgb c) { return std::uint32_t{c.b} | std::uint32_t{c.g} << 8 | std::uint32_t{c.r} << 16; };
    f.pixels = PackRows({{v(kWhite), v(kGrey), v(kOdd)}, {v(kRed), v(kGreen), v(kBlue)}}, 24);
    return f;
}

// The same picture with its two stored rows swapped and stored top-down.
BmpFields TopDown(BmpFields f)
{
    // A negative height is how the header says that the top row is stored first.
    f.height = -f.height;
    // Half of the bytes are one row only because the fixtures passed here have two rows, each with
    // its padding.
    const auto stride = static_cast<std::ptrdiff_t>(f.pixels.size() / 2);
    // Moves the first stored row behind the second. Together with the negated height this leaves
    // the picture as it was, so the expected rows do not change.
    std::rotate(f.pixels.begin(), f.pixels.begin() + stride, f.pixels.end());
    return f;
}

// One row of palette indices; the height keeps its default of 1. An empty palette writes none at
// all. Callers that need several rows or RLE data pass an empty row and set the pixels afterwards.
BmpFields Indexed(unsigned bits, int width, std::vector<Rgb> palette, const std::vector<std::uint32_t>& row)
{
    BmpFields f;
    f.width = width;
    f.bitsPerPixel = static_cast<std::uint16_t>(bits);
    f.palette = std::move(palette);
    f.pixels = PackRows({row}, bits);
    return f;
}

// One row of raw pixel values, already laid out for the masks given as red, green, blue and alpha.
// With compression 0 the masks are not meant to have any effect.
BmpFields TrueColour(unsigned bits, std::uint32_t compression, std::array<std::uint32_t, 4> masks,
                     const std::vector<std::uint32_t>& row)
{
    BmpFields f;
    // The width comes from the row, so a caller that passes an empty row must set the width
    // itself.
    f.width = static_cast<std::int32_t>(row.size());
    f.bitsPerPixel = static_cast<std::uint16_t>(bits);
    f.compression = compression;
    f.masks = masks;
    f.pixels = PackRows({row}, bits);
    return f;
}

// 64-bit pixels: blue, green, red, alpha, each signed 16-bit little-endian.
using Pixel64 = std::array<std::int16_t, 4>;

// Takes the rows in file order, so topDown changes the sign of the height and not the bytes: the
// same data must load upside down. The rows must have equal lengths, and there must be at least
// one.
BmpFields Deep(const std::vector<std::vector<Pixel64>>& storedRows, bool topDown)
{
    BmpFields f;
    f.width = static_cast<std::int32_t>(storedRows[0].size());
    f.height = static_cast<std::int32_t>(storedRows.size()) * (topDown ? -1 : 1);
    f.bitsPerPixel = 64;
    // A pixel takes 8 bytes, so a row is a multiple of 4 at any width and needs no padding.
    for (const auto& row : storedRows)
        for (const Pixel64& pixel : row)
            for (std::int16_t value : pixel) {
                f.pixels.push_back(static_cast<std::uint8_t>(value));
                // Goes through the unsigned type so that the shift works on the bit pattern of a
                // negative value: -8192 is 0xE000 and gives the bytes 00 E0.
                f.pixels.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value) >> 8));
            }
    return f;
}

// The colour expected for a grey ramp where a file has no palette.
Rgb Grey(std::uint8_t v)
{
    return {v, v, v};
}

// The file as written, with another pixel data offset in its header.
Bytes WithOffset(const BmpFields& f, std::uint32_t offset)
{
    // The palette and pixels stay where the writer put them; what changes is the field at byte 10
    // that claims to know the place.
    Bytes file = WriteBmp(f);
    Put32(file, 10, offset);
    return file;
}

// A file and the picture it must give. Most are built from fields; the constructor that takes
// bytes is for files altered after writing, as by WithOffset.
struct Fixture {
    Fixture(std::string caseName, const BmpFields& fields, Rows expected)
        : Fixture(std::move(caseName), WriteBmp(fields), std::move(expected))
    {
    }
    Fixture(std::string caseName, Bytes bytes, Rows expected)
        : name(std::move(caseName)), file(std::move(bytes)), rows(std::move(expected))
    {
    }

    // Ends up in the test's name, so letters and digits without spaces, and different from the
    // others of its table.
    std::string name;
    Bytes file;
    Rows rows; // top row first
};

// Names the case in test listings instead of dumping the struct's bytes.
void PrintTo(const Fixture& fixture, std::ostream* out)
{
    *out << fixture.name;
}

// How pixels of 1 to 32 bits are unpacked: order of rows and bits, default and explicit channel
// masks, scaling to 8 bits, alpha, and where the rows lie in the file.
std::vector<Fixture> PixelFixtures()
{
    std::vector<Fixture> fixtures = {
        {"TopDownIndices", TopDown(Palette8()), kPicture},
        {"TopDown24Bits", TopDown(Rgb24()), kPicture},
        {"TopDownBitFields", [] {
             // The masks put red in the lowest byte, the reverse of the default layout, so
             // 0x0000FF is red here and would be blue if the masks were ignored.
             BmpFields f = TrueColour(32, 3, {0xFF, 0xFF00, 0xFF0000, 0}, {});
             f.width = 1;
             f.height = -2;
             // With the negative height the first stored row is the top one, so red comes out
             // above blue.
             f.pixels = PackRows({{0x0000FF}, {0xFF0000}}, 32);
             return f;
         }(), {{kRed}, {kBlue}}},
        {"OneBitPerPixelAcrossBytes", Indexed(1, 11, {kOdd, kWhite}, {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1}),
         {{kWhite, kOdd, kWhite, kWhite, kOdd, kOdd, kOdd, kWhite, kWhite, kOdd, kWhite}}},
        {"TwoBitsPerPixel", [] {
             BmpFields f = Indexed(2, 7, {kBlack, kRed, kGreen, kBlue}, {});
             f.height = 2;
             // Seven pixels take 14 bits, so the last byte is partly used and two more bytes pad
             // the row to 4. The leftmost pixel sits in the highest bits: 3, 2, 1, 0 packs to
             // 0xE4.
             f.pixels = PackRows({{3, 2, 1, 0, 1, 2, 3}, {0, 1, 2, 3, 0, 1, 2}}, 2);
             return f;
         }(),
         {{kBlack, kRed, kGreen, kBlue, kBlack, kRed, kGreen}, {kBlue, kGreen, kRed, kBlack, kRed, kGreen, kBlue}}},
        {"FourBitsPerPixel", [] {
             // The unused entries stay black, so an index read wrongly tends to show as a wrong
             // colour.
             std::vector<Rgb> palette(16, kBlack);
             palette[15] = kWhite;
             palette[9] = kOdd;
             palette[1] = kRed;
             // Five pixels end in the middle of a byte; the leftover half must not be taken for a
             // sixth.
             return Indexed(4, 5, palette, {15, 9, 1, 0, 15});
         }(), {{kWhite, kOdd, kRed, kBlack, kWhite}}},
        {"Default16BitLayoutIs555WithRounding",
         // x1555: red bits 10-14, green 5-9, blue 0-4; the top bit is ignored.
         // 1 * 255 / 31 = 8.2; 16 * 255 / 31 = 131.6.
         TrueColour(16, 0, {}, {0x7FFF, 0x0000, 31u << 10, 1u << 5, 16, 0x8000}),
         {{kWhite, kBlack, kRed, {0, 8, 0}, {0, 0, 132}, kBlack}}},
        {"Default32BitLayoutIgnoresTheTopByte", TrueColour(32, 0, {}, {0xFF0C2238, 0x00FFFFFF}), {{kOdd, kWhite}}},
        {"BitFields565", TrueColour(16, 3, {0xF800, 0x07E0, 0x001F, 0}, {0xF800, 0x07E0, 0x001F, 32u << 5}),
         {{kRed, kGreen, kBlue, {0, 130, 0}}}}, // 32 * 255 / 63 = 129.5
        {"BitFieldsOfElevenAndOneBits",
         // Red 11 bits, green 1 bit, blue 4 bits: 1024 * 255 / 2047 = 127.56, 7 * 255 / 15 = 119.
         TrueColour(16, 3, {0xFFE0, 0x0010, 0x000F, 0}, {0xFFE0, 0x0010, 1024u << 5 | 7}),
         {{kRed, kGreen, {128, 0, 119}}}},
        {"AlphaBitFieldsAfterA40ByteHeaderLaidOverWhite", // four masks follow the header
         // Alpha 5 of 15 over white: 0 becomes 170, 8 of 15 (136) 215.
         TrueColour(16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, {0x5F08}), {{{255, 170, 215}}}},
        {"AnEmptyChannelMaskReadsAsZero", TrueColour(16, 3, {0xFF00, 0x00FF, 0, 0}, {0x80FF}), {{{0x80, 0xFF, 0}}}},
        {"LastRowMayLackItsPadding", [] {
             BmpFields f = Rgb24();
             f.pixels.resize(f.pixels.size() - 3); // 3 x 3 = 9 bytes of a 12-byte row
             return f;
         }(), kPicture},
        {"PixelDataAfterAGap", [] {
             BmpFields f = Rgb24();
             // The headers end at byte 54. The 146 bytes up to the pixel data belong to nothing,
             // so the reader has to go by the offset.
             f.pixelOffset = 200;
             return f;
         }(), kPicture},
    };
    // These headers have room for masks, which count only with a bit-field compression. If they
    // were applied here, 0x0C2238 would load as {0x38, 0x22, 0x0C}, the reverse of kOdd.
    for (std::uint32_t headerSize : {56u, 108u, 124u}) {
        BmpFields f = TrueColour(32, 0, {0xFF, 0xFF00, 0xFF0000, 0}, {0x0C2238});
        f.headerSize = headerSize;
        fixtures.push_back({"MasksInA" + std::to_string(headerSize) + "ByteHeaderIgnoredWithoutBitFields", f,
                            {{kOdd}}});
    }
    // Here the masks are fields of the header itself and nothing follows it, whichever of the two
    // compressions is named. By the masks 0x0CFF2238 has red 0x38, green 0x22 and blue 0x0C. Its
    // alpha is full, so the result is the same in the 52-byte header, which has no alpha mask.
    for (std::uint32_t compression : {3u, 6u})
        for (std::uint32_t headerSize : {52u, 56u, 108u, 124u}) {
            // An unusual order of channels, opaque where the header gives the alpha mask.
            BmpFields f = TrueColour(32, compression, {0x000000FF, 0x0000FF00, 0xFF000000, 0x00FF0000},
                                     {0x0CFF2238, 0xFFFFFFFF});
            f.headerSize = headerSize;
            fixtures.push_back({"Compression" + std::to_string(compression) + "MasksInsideA" +
                                    std::to_string(headerSize) + "ByteHeader",
                                f, {{{0x38, 0x22, 0x0C}, kWhite}}});
        }
    return fixtures;
}

// How many palette entries there are and where the pixel data starts.
std::vector<Fixture> PaletteFixtures()
{
    // The number of colours can come from the header, from the room before the pixel data, or from
    // the bit depth as an upper bound. An index without an entry loads as black, but a file with
    // no palette at all gets a grey ramp.
    std::vector<Fixture> fixtures = {
        {"ShortOs2HeaderHasNoColoursUsed", [] {
             // A 16-byte header ends after the bit depth: the palette fills the room before the pixels.
             BmpFields f = Palette8(16);
             // Palette8 set this to 6, but the header is too short to hold it.
             f.colorsUsed = 0;
             // Fills the palette up to the 256 entries that 8 bits can index.
             f.palette.resize(256, kBlack);
             return f;
         }(), kPicture},
        {"IndicesOutsideTheColoursUsedAreBlack", [] {
             BmpFields f = Palette8();
             // The top row uses indices 0 to 2 and finds white; the bottom row uses 3 to 5, which
             // have no entry. Reading on would take pixel bytes for colours.
             f.palette = {kWhite, kWhite, kWhite};
             f.colorsUsed = 3;
             return f;
         }(), {{kWhite, kWhite, kWhite}, {kBlack, kBlack, kBlack}}},
        {"WithoutColoursUsedThePaletteEndsAtThePixelData", [] {
             BmpFields f = Palette8();
             f.palette.resize(3);
             // Zero colours used means as many as the depth allows, yet the pixels start at byte
             // 66, which leaves room for (66 - 54) / 4 = 3.
             f.colorsUsed = 0;
             return f;
         }(), {{kRed, kGreen, kBlue}, {kBlack, kBlack, kBlack}}},
        {"CorePaletteEndsAtThePixelData", Palette8(12), kPicture},
        {"CorePaletteShorterThanTheIndices", [] {
             BmpFields f = Palette8(12);
             // The entries of a 12-byte header have 3 bytes: from byte 26 to the pixels at byte 38
             // there is room for 4, so indices 4 and 5 are black.
             f.palette.resize(4);
             return f;
         }(), {{kRed, kGreen, kBlue}, {kWhite, kBlack, kBlack}}},
        {"PaletteEntriesBeyondTheBitDepthAreIgnored", [] {
             BmpFields f = Indexed(1, 2, {kRed, kGreen, kBlue, kWhite}, {0, 1});
             // One bit can select the first two entries. The other two still take up 8 bytes that
             // the pixel data lies behind.
             f.colorsUsed = 4;
             return f;
         }(), {{kRed, kGreen}}},
        {"PaletteOfATrueColourPictureIsIgnored", [] {
             BmpFields f = Rgb24();
             // Such a palette is a mere suggestion for displays with few colours. It moves the
             // pixel data to byte 54 + 1024 = 1078 and must change nothing else.
             f.palette.assign(256, kOdd);
             f.colorsUsed = 256;
             return f;
         }(), kPicture},
        // Index i is the grey i * 255 / (2^bits - 1).
        {"NoPaletteAt1Bit", Indexed(1, 2, {}, {0, 1}), {{kBlack, kWhite}}},
        {"NoPaletteAt2Bits", Indexed(2, 4, {}, {0, 1, 2, 3}), {{kBlack, Grey(85), Grey(170), kWhite}}},
        {"NoPaletteAt4Bits", Indexed(4, 3, {}, {0, 1, 15}), {{kBlack, Grey(17), kWhite}}},
        {"NoPaletteAt8Bits", Indexed(8, 3, {}, {0, 77, 255}), {{kBlack, Grey(77), kWhite}}},
        {"NoPaletteInACoreHeader", [] {
             BmpFields f = Indexed(8, 2, {}, {9, 200});
             // The pixel data follows the header directly at byte 26, which leaves no room for a
             // palette, so the indices become greys.
             f.headerSize = 12;
             return f;
         }(), {{Grey(9), Grey(200)}}},
        {"NoPaletteInRle8", [] {
             BmpFields f = Indexed(8, 2, {}, {});
             f.compression = 1;
             // Two runs of one pixel each, with the values 60 and 250, then the code for the end
             // of the picture.
             f.pixels = {1, 60, 1, 250, 0, 1};
             return f;
         }(), {{Grey(60), Grey(250)}}},
    };
    // More colours declared than the depth indexes: the palette is cut to 2^bits entries before it places
    // anything, and the pixel data is where the offset says, whatever follows it.
    const auto declared = [](std::uint32_t coloursUsed, std::size_t bytesAfter) {
        BmpFields f = Palette8();
        // The file really holds 256 entries, so its pixels start at byte 54 + 1024 = 1078,
        // whatever number is declared.
        f.palette.resize(256, kBlack);
        f.colorsUsed = coloursUsed;
        // If 300 colours were taken at their word, the palette would end at byte 54 + 1200 = 1254,
        // past the true offset. With 200 bytes appended the file has 1286, so the reader would
        // find enough data there and load these ones as pixels, all green.
        f.pixels.insert(f.pixels.end(), bytesAfter, 1);
        return f;
    };
    fixtures.push_back({"ThreeHundredColoursDeclaredAndAWholePalette", declared(300, 0), kPicture});
    fixtures.push_back({"ThreeHundredColoursDeclaredAndBytesAfterThePixels", declared(300, 200), kPicture});
    fixtures.push_back({"NoColoursDeclaredAndAWholePalette", declared(0, 0), kPicture});
    // The declared number limits the colours although the file has more: indices 4 and 5 are
    // black, while the pixels are still found by the offset.
    fixtures.push_back({"MoreColoursThanDeclared", declared(4, 0), {{kRed, kGreen, kBlue}, {kWhite, kBlack, kBlack}}});
    // A declared palette that the offset points into: the pixel data follows the whole palette.
    for (std::uint32_t headerSize : {36u, 40u, 64u, 124u}) {
        BmpFields f = Palette8(headerSize);
        f.palette.resize(252, kBlack);
        f.colorsUsed = 252;
        // The offset allows for 6 entries where 252 are declared. With a 40-byte header it says
        // 78, but the palette ends at byte 54 + 1008 = 1062 and the pixels are read from there.
        fixtures.push_back({"OffsetInsideThePaletteOfA" + std::to_string(headerSize) + "ByteHeader",
                            WithOffset(f, 14 + headerSize + 6 * 4), kPicture});
    }
    fixtures.push_back({"OffsetAtTheHeadersEndInsideThePalette", [] {
                            BmpFields f = Palette8();
                            f.palette.resize(252, kBlack);
                            f.colorsUsed = 252;
                            // Leaves 4 + 3 = 7 bytes after the palette, the least that two rows of
                            // three pixels need. The error tests refuse the same file with 6.
                            f.pixels.resize(f.pixels.size() - 1); // the last row without its padding
                            return WithOffset(f, 54);             // the palette ends at byte 1062
                        }(),
                        kPicture});
    fixtures.push_back({"OffsetInsideThePaletteOfRle8", [] {
                            BmpFields f = Palette8();
                            f.compression = 1;
                            // Runs of one pixel: 3, 4, 5 for the bottom row, 0 0 to end the line,
                            // 0, 1, 2 for the top row, and 0 1 to end the picture.
                            f.pixels = {1, 3, 1, 4, 1, 5, 0, 0, 1, 0, 1, 1, 1, 2, 0, 1};
                            // Points behind the second palette entry. RLE data has no fixed length
                            // to check against, so the same rule is tried on it separately.
                            return WithOffset(f, 54 + 2 * 4);
                        }(),
                        kPicture});
    return fixtures;
}

// Linear light, 1.0 = 8192, to 8-bit sRGB: clamped to 0..1, 12.92 v below
// 0.0031308 (25.6 / 8192), 1.055 v^(1/2.4) - 0.055 above, rounded.
std::vector<Fixture> DeepFixtures()
{
    // The power curve alone, without clamping or the linear part, so it fits values from the knee
    // at 0.0031308 up to 1.
    const auto srgb = [](double v) {
        return static_cast<std::uint8_t>(std::lround(255 * (1.055 * std::pow(v, 1 / 2.4) - 0.055)));
    };
    const std::uint8_t quarter = srgb(0.25), half = srgb(0.5); // 136.96 and 187.52: rounded, not cut
    // Channels are given as blue, green, red, alpha and expected as red, green, blue. Alpha is 0,
    // 8192, -8192 or 1234 without any effect on the colour. In the clamping case 8193 and 16384
    // both give 255, and -1 and -32768 both give 0.
    return {
        {"Bits64EachChannelApart",
         Deep({{{8192, 0, 0, 0}, {0, 8192, 0, 8192}, {0, 0, 8192, -8192}, {8192, 8192, 8192, 1234}}}, false),
         {{kBlue, kGreen, kRed, kWhite}}},
        {"Bits64ClampedToZeroAndOne",
         Deep({{{-1, -32768, 8193, 0}, {32767, 16384, -8192, 0}}}, false), {{{255, 0, 0}, {0, 255, 255}}}},
        {"Bits64LinearSegmentAndPowerCurve",
         // 20 / 8192 * 12.92 * 255 = 8.04; 1 / 8192 gives 0.40; 26 is past the knee: 10.45.
         Deep({{{20, 1, 26, 0}, {2048, 4096, 0, 0}}}, false), {{{10, 0, 8}, {0, half, quarter}}}},
        {"Bits64BottomUp", Deep({{{0, 0, 8192, 0}}, {{8192, 0, 0, 0}}}, false), {{kBlue}, {kRed}}},
        {"Bits64TopDown", Deep({{{0, 0, 8192, 0}}, {{8192, 0, 0, 0}}}, true), {{kRed}, {kBlue}}},
    };
}

// Shared by the three tables below; the fixture has no state, as each file carries its own
// expectation.
class Loads : public testing::TestWithParam<Fixture> {};

// Makes a failing test show the fixture's name and not its number.
std::string FixtureName(const testing::TestParamInfo<Fixture>& info)
{
    return info.param.name;
}

} // namespace

// Covers size and colours at once, as the rows fix both. A refusal throws and so fails the test.
TEST_P(Loads, AsItsRows)
{
    EXPECT_TRUE(RowsAre(ReadBmp(GetParam().file, "test.bmp"), GetParam().rows));
}

// A table without such a line would be built by nobody and its fixtures would not run.
INSTANTIATE_TEST_SUITE_P(Pixels, Loads, testing::ValuesIn(PixelFixtures()), FixtureName);
INSTANTIATE_TEST_SUITE_P(Palette, Loads, testing::ValuesIn(PaletteFixtures()), FixtureName);
INSTANTIATE_TEST_SUITE_P(Deep, Loads, testing::ValuesIn(DeepFixtures()), FixtureName);

// The parameter is the size of the info header. The picture is the same for each, so a failure
// points to how that header is read.
class HeaderSize : public testing::TestWithParam<std::uint32_t> {};

// Finding the palette depends on the header size, as it starts right behind. Colours used ends at
// byte 36 of the header, so shorter ones cannot hold it and the count must come from the pixel
// data offset.
TEST_P(HeaderSize, ReadsAPalettePicture)
{
    EXPECT_TRUE(RowsAre(Read(Palette8(GetParam())), kPicture));
}

// Without a palette this checks the width, height and depth, whose places differ in the 12-byte
// header.
TEST_P(HeaderSize, Reads24BitPixels)
{
    EXPECT_TRUE(RowsAre(Read(Rgb24(GetParam())), kPicture));
}

// 12: OS/2 1.x core; 16, 24, 64 and others: OS/2 2.x; 40, 52, 56, 108, 124: Windows.
INSTANTIATE_TEST_SUITE_P(Bmp, HeaderSize, testing::Values(12u, 16u, 20u, 24u, 36u, 40u, 42u, 52u, 56u, 60u, 64u, 108u, 124u));

// Deeper pictures use no palette: "colours used" means nothing there, even
// when it is larger than the file.
class ColoursUsedIgnored : public testing::TestWithParam<std::uint16_t> {};

// In an indexed picture this count would be refused as a palette larger than the file.
TEST_P(ColoursUsedIgnored, AtThisDepth)
{
    BmpFields f;
    f.bitsPerPixel = GetParam();
    f.colorsUsed = 0xFFFFFFFF;
    // A single pixel without padding, 2 bytes at 16 bits, which is allowed for the last row.
    f.pixels.assign(f.bitsPerPixel / 8, 0);
    EXPECT_TRUE(RowsAre(Read(f), {{kBlack}}));
}

INSTANTIATE_TEST_SUITE_P(Bmp, ColoursUsedIgnored, testing::Values(16, 24, 32, 64));

// Checks the scaling of a channel to 8 bits for each width that a mask can have, against
// whole-number arithmetic instead of fixed results.
TEST(BmpFormat, BitFieldsOfEveryWidthScaleWithRounding)
{
    for (unsigned bits = 1; bits <= 32; ++bits) {
        // Computed in 64 bits because shifting a 32-bit 1 by 32 places is undefined.
        const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
        // Red sits at the top of the pixel: 5 bits give 31 << 27 = 0xF8000000.
        const std::uint32_t mask = static_cast<std::uint32_t>(max << (32 - bits));
        const std::uint32_t blue = bits < 32 ? 1 : 0; // a 1-bit blue at the bottom, beside red at the top
        std::vector<std::uint32_t> row;
        std::vector<Rgb> want;
        // Both ends, their neighbours and the two values around the middle, where rounding errors
        // would show. Narrow masks repeat some of them, which does no harm.
        for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{1}, max / 2, max / 2 + 1, max - 1, max}) {
            // For 5 bits and v = 1 the result below is (510 + 31) / 62 = 8, the rounded value of
            // 8.23.
            row.push_back(static_cast<std::uint32_t>(v << (32 - bits)) | blue);
            // The integer nearest to v * 255 / max (never a tie: max is odd).
            want.push_back({static_cast<std::uint8_t>((2 * v * 255 + max) / (2 * max)), 0,
                            static_cast<std::uint8_t>(255 * blue)});
        }
        // Green has an empty mask and must read as 0, and so must blue at 32 bits, where red
        // leaves no bit for it.
        EXPECT_TRUE(RowsAre(Read(TrueColour(32, 3, {mask, 0, blue, 0}, row)), {want})) << bits << " bits";
    }
}

// Three rows, because a wrong row length shows from the second one on. The widths 1 to 9 need
// every amount of padding at 24 bits: 3, 6, 9 and 12 bytes need 1, 2, 3 and 0 more.
TEST(BmpFormat, RowPaddingForEveryWidth)
{
    for (int width = 1; width <= 9; ++width) {
        for (unsigned bits : {1u, 2u, 4u, 8u, 16u, 24u, 32u, 64u}) {
            BmpFields f;
            f.width = width;
            f.height = 3;
            f.bitsPerPixel = static_cast<std::uint16_t>(bits);
            if (bits <= 8)
                f.palette = {kBlack, kWhite};
            // Stored bottom-up; a 64-bit white is 8192 in blue, green and red.
            Rows rows(3);
            std::vector<std::vector<std::uint32_t>> stored(3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x) {
                    // A chequerboard, so that a shift by one pixel or one row inverts the colours.
                    const bool white = (x + y) % 2 != 0;
                    // y counts the stored rows from the bottom, so stored row 0 is expected as row
                    // 2.
                    rows[2 - y].push_back(white ? kWhite : kBlack);
                    if (bits == 64) {
                        // PackRows takes 32-bit values, so a 64-bit pixel is split in two: blue
                        // and green in the first, red in the second with alpha 0.
                        stored[y].push_back(white ? 0x20002000 : 0);
                        stored[y].push_back(white ? 0x2000 : 0);
                    } else {
                        // White is index 1 with a palette, five ones for each channel at 16 bits,
                        // and three full bytes at 24 and 32.
                        stored[y].push_back(!white ? 0 : bits <= 8 ? 1 : bits == 16 ? 0x7FFF : 0xFFFFFF);
                    }
                }
            // At 64 bits the rows hold twice as many values of half the width, which gives the
            // same bytes.
            f.pixels = PackRows(stored, bits == 64 ? 32 : bits);
            EXPECT_TRUE(RowsAre(Read(f), rows)) << width << " wide, " << bits << " bits";
        }
    }
}

// Both fields claim far more than the file has. The picture must still load, so its extent has to
// come from the width, height and depth and from the bytes really present.
TEST(BmpFormat, ImageSizeAndFileSizeFieldsAreNotTrusted)
{
    BmpFields f = Rgb24();
    f.imageSize = 0xFFFFFFF0;
    Bytes bytes = WriteBmp(f);
    // Byte 2 holds the file's size. It is patched afterwards so that the writer's own value does
    // not stand.
    Put32(bytes, 2, 0xFFFFFFF0);
    EXPECT_TRUE(RowsAre(ReadBmp(bytes, "test.bmp"), kPicture));
}
