// The BMP variants the reader accepts, on fixtures built from their fields.
#include <gtest/gtest.h>

#include "bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"

using namespace bmptest;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
const Rgb kGrey{128, 128, 128}, kOdd{12, 34, 56};

TBitmap Read(const BmpFields& fields)
{
    const Bytes bytes = WriteBmp(fields);
    return ReadBmp(bytes, "test.bmp");
}

// A 3 x 2 picture with 8-bit indices: top row red, green, blue; bottom row
// white, grey, odd (rows stored bottom-up).
BmpFields Palette8(std::uint32_t headerSize)
{
    BmpFields f;
    f.headerSize = headerSize;
    f.width = 3;
    f.height = 2;
    f.bitsPerPixel = 8;
    f.palette = {kRed, kGreen, kBlue, kWhite, kGrey, kOdd};
    if (headerSize != 12)
        f.colorsUsed = 6;
    f.pixels = PackRows({{3, 4, 5}, {0, 1, 2}}, 8);
    return f;
}

void ExpectPalette8Picture(const TBitmap& bitmap)
{
    ASSERT_EQ(bitmap.GetWidth(), 3);
    ASSERT_EQ(bitmap.GetHeight(), 2);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kRed);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), kGreen);
    EXPECT_EQ(PixelAt(bitmap, 2, 0), kBlue);
    EXPECT_EQ(PixelAt(bitmap, 0, 1), kWhite);
    EXPECT_EQ(PixelAt(bitmap, 1, 1), kGrey);
    EXPECT_EQ(PixelAt(bitmap, 2, 1), kOdd);
}

// 24-bit rows of the same picture.
BmpFields Rgb24(std::uint32_t headerSize)
{
    BmpFields f;
    f.headerSize = headerSize;
    f.width = 3;
    f.height = 2;
    f.bitsPerPixel = 24;
    auto v = [](Rgb c) { return std::uint32_t{c.b} | std::uint32_t{c.g} << 8 | std::uint32_t{c.r} << 16; };
    f.pixels = PackRows({{v(kWhite), v(kGrey), v(kOdd)}, {v(kRed), v(kGreen), v(kBlue)}}, 24);
    return f;
}

} // namespace

class HeaderSize : public testing::TestWithParam<std::uint32_t> {};

TEST_P(HeaderSize, ReadsAPalettePicture)
{
    ExpectPalette8Picture(Read(Palette8(GetParam())));
}

TEST_P(HeaderSize, Reads24BitPixels)
{
    ExpectPalette8Picture(Read(Rgb24(GetParam())));
}

// 12: OS/2 1.x core; 16, 24, 64 and others: OS/2 2.x; 40, 52, 56, 108, 124: Windows.
INSTANTIATE_TEST_SUITE_P(Bmp, HeaderSize, testing::Values(12u, 16u, 20u, 24u, 36u, 40u, 42u, 52u, 56u, 60u, 64u, 108u, 124u));

TEST(BmpFormat, ShortOs2HeadersReadAbsentFieldsAsZero)
{
    // A 16-byte header ends after the bit depth: no compression, no colour count.
    BmpFields f = Palette8(16);
    f.colorsUsed = 0;
    f.palette.resize(256, kBlack);
    ExpectPalette8Picture(Read(f));
}

TEST(BmpFormat, TopDownRows)
{
    for (unsigned bits : {8u, 24u}) {
        BmpFields f = bits == 8 ? Palette8(40) : Rgb24(40);
        f.height = -2;
        // Stored top-down: swap the two stored rows so the picture is the same.
        const std::size_t stride = f.pixels.size() / 2;
        std::rotate(f.pixels.begin(), f.pixels.begin() + static_cast<std::ptrdiff_t>(stride), f.pixels.end());
        SCOPED_TRACE(bits);
        ExpectPalette8Picture(Read(f));
    }
}

TEST(BmpFormat, TopDownBitFields)
{
    BmpFields f;
    f.width = 1;
    f.height = -2;
    f.bitsPerPixel = 32;
    f.compression = 3;
    f.masks = {0xFF, 0xFF00, 0xFF0000, 0};
    f.pixels = PackRows({{0x0000FF}, {0xFF0000}}, 32);
    const TBitmap bitmap = Read(f);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kRed);
    EXPECT_EQ(PixelAt(bitmap, 0, 1), kBlue);
}

TEST(BmpFormat, OneBitPerPixelAcrossBytes)
{
    BmpFields f;
    f.width = 11;
    f.height = 1;
    f.bitsPerPixel = 1;
    f.palette = {kOdd, kWhite};
    std::vector<std::uint32_t> row = {1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1};
    f.pixels = PackRows({row}, 1);
    const TBitmap bitmap = Read(f);
    for (int x = 0; x < 11; ++x)
        EXPECT_EQ(PixelAt(bitmap, x, 0), row[x] ? kWhite : kOdd) << x;
}

TEST(BmpFormat, TwoBitsPerPixel)
{
    BmpFields f;
    f.width = 7;
    f.height = 2;
    f.bitsPerPixel = 2;
    f.palette = {kBlack, kRed, kGreen, kBlue};
    f.pixels = PackRows({{3, 2, 1, 0, 1, 2, 3}, {0, 1, 2, 3, 0, 1, 2}}, 2);
    const TBitmap bitmap = Read(f);
    const Rgb colours[] = {kBlack, kRed, kGreen, kBlue};
    const int top[] = {0, 1, 2, 3, 0, 1, 2}, bottom[] = {3, 2, 1, 0, 1, 2, 3};
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(PixelAt(bitmap, x, 0), colours[top[x]]) << x;
        EXPECT_EQ(PixelAt(bitmap, x, 1), colours[bottom[x]]) << x;
    }
}

TEST(BmpFormat, FourBitsPerPixel)
{
    BmpFields f;
    f.width = 5;
    f.height = 1;
    f.bitsPerPixel = 4;
    f.palette.assign(16, kBlack);
    f.palette[15] = kWhite;
    f.palette[9] = kOdd;
    f.palette[1] = kRed;
    f.pixels = PackRows({{15, 9, 1, 0, 15}}, 4);
    const TBitmap bitmap = Read(f);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), kOdd);
    EXPECT_EQ(PixelAt(bitmap, 2, 0), kRed);
    EXPECT_EQ(PixelAt(bitmap, 3, 0), kBlack);
    EXPECT_EQ(PixelAt(bitmap, 4, 0), kWhite);
}

TEST(BmpFormat, IndicesOutsideAShortPaletteAreBlack)
{
    BmpFields f = Palette8(40);
    f.palette = {kWhite, kWhite, kWhite}; // 3 colours, indices 3 to 5 outside
    f.colorsUsed = 3;
    const TBitmap bitmap = Read(f);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(bitmap, 2, 0), kWhite);
    EXPECT_EQ(PixelAt(bitmap, 0, 1), kBlack);
    EXPECT_EQ(PixelAt(bitmap, 1, 1), kBlack);
    EXPECT_EQ(PixelAt(bitmap, 2, 1), kBlack);
}

TEST(BmpFormat, CorePaletteShorterThanTheBitDepthEndsAtThePixelData)
{
    // A core header has no colour count; here the pixels start after 6 entries.
    const BmpFields f = Palette8(12);
    ASSERT_EQ(f.palette.size(), 6u);
    ExpectPalette8Picture(Read(f));
    BmpFields shorter = f;
    shorter.palette.resize(4);
    const TBitmap bitmap = Read(shorter);
    EXPECT_EQ(PixelAt(bitmap, 0, 1), kWhite);
    EXPECT_EQ(PixelAt(bitmap, 1, 1), kBlack); // index 4: beyond the palette
    EXPECT_EQ(PixelAt(bitmap, 2, 1), kBlack);
}

TEST(BmpFormat, PaletteEntriesBeyondTheBitDepthAreIgnored)
{
    BmpFields f;
    f.width = 2;
    f.bitsPerPixel = 1;
    f.palette = {kRed, kGreen, kBlue, kWhite};
    f.colorsUsed = 4;
    f.pixels = PackRows({{0, 1}}, 1);
    const TBitmap bitmap = Read(f);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kRed);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), kGreen);
}

TEST(BmpFormat, PaletteOfATrueColourPictureIsIgnored)
{
    BmpFields f = Rgb24(40);
    f.palette.assign(256, kOdd);
    f.colorsUsed = 256;
    ExpectPalette8Picture(Read(f));
}

TEST(BmpFormat, Default16BitLayoutIs555WithRounding)
{
    BmpFields f;
    f.width = 6;
    f.bitsPerPixel = 16;
    // x1555: red bits 10-14, green 5-9, blue 0-4; the top bit is ignored.
    f.pixels = PackRows({{0x7FFF, 0x0000, 31u << 10, 1u << 5, 16, 0x8000}}, 16);
    const TBitmap bitmap = Read(f);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), kBlack);
    EXPECT_EQ(PixelAt(bitmap, 2, 0), kRed);
    EXPECT_EQ(PixelAt(bitmap, 3, 0), (Rgb{0, 8, 0}));   // 1 * 255 / 31 = 8.2
    EXPECT_EQ(PixelAt(bitmap, 4, 0), (Rgb{0, 0, 132})); // 16 * 255 / 31 = 131.6
    EXPECT_EQ(PixelAt(bitmap, 5, 0), kBlack);
}

TEST(BmpFormat, Default32BitLayoutIgnoresTheTopByte)
{
    BmpFields f;
    f.width = 2;
    f.bitsPerPixel = 32;
    f.pixels = PackRows({{0xFF0C2238, 0x00FFFFFF}}, 32);
    const TBitmap bitmap = Read(f);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kOdd);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), kWhite);
}

TEST(BmpFormat, MasksInV4AndV5HeadersAreIgnoredWithoutBitFieldCompression)
{
    for (std::uint32_t headerSize : {56u, 108u, 124u}) {
        BmpFields f;
        f.headerSize = headerSize;
        f.bitsPerPixel = 32;
        f.masks = {0xFF, 0xFF00, 0xFF0000, 0};
        f.pixels = PackRows({{0x0C2238}}, 32);
        EXPECT_EQ(PixelAt(Read(f), 0, 0), kOdd) << headerSize;
    }
}

TEST(BmpFormat, BitFields565)
{
    BmpFields f;
    f.width = 4;
    f.bitsPerPixel = 16;
    f.compression = 3;
    f.masks = {0xF800, 0x07E0, 0x001F, 0};
    f.pixels = PackRows({{0xF800, 0x07E0, 0x001F, 32u << 5}}, 16);
    const TBitmap bitmap = Read(f);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kRed);
    EXPECT_EQ(PixelAt(bitmap, 1, 0), kGreen);
    EXPECT_EQ(PixelAt(bitmap, 2, 0), kBlue);
    EXPECT_EQ(PixelAt(bitmap, 3, 0), (Rgb{0, 130, 0})); // 32 * 255 / 63 = 129.5
}

TEST(BmpFormat, BitFieldsOfElevenAndOneBits)
{
    BmpFields f;
    f.width = 3;
    f.bitsPerPixel = 16;
    f.compression = 3;
    f.masks = {0xFFE0, 0x0010, 0x000F, 0}; // red 11 bits, green 1 bit, blue 4 bits
    f.pixels = PackRows({{0xFFE0, 0x0010, 1024u << 5 | 7}}, 16);
    const TBitmap bitmap = Read(f);
    EXPECT_EQ(PixelAt(bitmap, 0, 0), kRed); // 2047 -> 255
    EXPECT_EQ(PixelAt(bitmap, 1, 0), kGreen);
    EXPECT_EQ(PixelAt(bitmap, 2, 0), (Rgb{128, 0, 119})); // 1024*255/2047 = 127.56, 7*255/15 = 119
}

TEST(BmpFormat, BitFieldsOfEveryWidthScaleWithRounding)
{
    for (unsigned bits = 1; bits <= 32; ++bits) {
        const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
        const std::uint32_t mask = static_cast<std::uint32_t>(max << (32 - bits));
        const std::uint64_t values[] = {0, 1, max / 2, max / 2 + 1, max - 1, max};
        BmpFields f;
        f.width = 6;
        f.bitsPerPixel = 32;
        f.compression = 3;
        f.masks = {mask, 0, bits < 32 ? 1u : 0u, 0}; // red at the top, a 1-bit blue at the bottom
        std::vector<std::uint32_t> row;
        for (std::uint64_t v : values)
            row.push_back(static_cast<std::uint32_t>(v << (32 - bits)) | (bits < 32 ? 1u : 0u));
        f.pixels = PackRows({row}, 32);
        const TBitmap bitmap = Read(f);
        for (int x = 0; x < 6; ++x) {
            // The integer nearest to v * 255 / max (never a tie: max is odd).
            const std::uint64_t v = values[x];
            const auto want = static_cast<std::uint8_t>((2 * v * 255 + max) / (2 * max));
            EXPECT_EQ(PixelAt(bitmap, x, 0), (Rgb{want, 0, bits < 32 ? std::uint8_t{255} : std::uint8_t{0}}))
                << bits << "-bit value " << v;
        }
        EXPECT_EQ(PixelAt(bitmap, 5, 0).r, 255) << bits;
        EXPECT_EQ(PixelAt(bitmap, 0, 0).r, 0) << bits;
    }
}

TEST(BmpFormat, BitFieldsInsideV3V4V5Headers)
{
    for (std::uint32_t compression : {3u, 6u}) {
        for (std::uint32_t headerSize : {52u, 56u, 108u, 124u}) {
            SCOPED_TRACE("compression " + std::to_string(compression) + ", header " + std::to_string(headerSize));
            BmpFields f;
            f.headerSize = headerSize;
            f.width = 2;
            f.bitsPerPixel = 32;
            f.compression = compression;
            f.masks = {0x000000FF, 0x0000FF00, 0xFF000000, 0x00FF0000}; // unusual order
            f.pixels = PackRows({{0x0C002238, 0xFFFFFFFF}}, 32);
            const TBitmap bitmap = Read(f);
            EXPECT_EQ(PixelAt(bitmap, 0, 0), (Rgb{0x38, 0x22, 0x0C}));
            EXPECT_EQ(PixelAt(bitmap, 1, 0), kWhite);
        }
    }
}

TEST(BmpFormat, AlphaBitFieldsAfterA40ByteHeaderAndAlphaIgnored)
{
    BmpFields f;
    f.width = 1;
    f.bitsPerPixel = 16;
    f.compression = 6; // BI_ALPHABITFIELDS: four masks follow the header
    f.masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
    f.pixels = PackRows({{0x5F08}}, 16);
    EXPECT_EQ(PixelAt(Read(f), 0, 0), (Rgb{255, 0, 136}));
}

TEST(BmpFormat, AnEmptyChannelMaskReadsAsZero)
{
    BmpFields f;
    f.bitsPerPixel = 16;
    f.compression = 3;
    f.masks = {0xFF00, 0x00FF, 0, 0};
    f.pixels = PackRows({{0x80FF}}, 16);
    EXPECT_EQ(PixelAt(Read(f), 0, 0), (Rgb{0x80, 0xFF, 0}));
}

TEST(BmpFormat, RowPaddingForEveryWidth)
{
    for (int width = 1; width <= 9; ++width) {
        for (unsigned bits : {1u, 2u, 4u, 8u, 16u, 24u, 32u}) {
            BmpFields f;
            f.width = width;
            f.height = 3;
            f.bitsPerPixel = static_cast<std::uint16_t>(bits);
            if (bits <= 8)
                f.palette = {kBlack, kWhite};
            std::vector<std::vector<std::uint32_t>> rows(3);
            const std::uint32_t white = bits <= 8 ? 1 : bits == 16 ? 0x7FFF : 0xFFFFFF;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    rows[y].push_back((x + y) % 2 ? white : 0);
            f.pixels = PackRows(rows, bits);
            const TBitmap bitmap = Read(f);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    ASSERT_EQ(PixelAt(bitmap, x, 2 - y), (x + y) % 2 ? kWhite : kBlack)
                        << width << " wide, " << bits << " bits, pixel " << x << ", " << y;
        }
    }
}

TEST(BmpFormat, LastRowMayLackItsPadding)
{
    BmpFields f = Rgb24(40);
    f.pixels.resize(f.pixels.size() - 3); // 3 x 3 = 9 bytes of a 12-byte row
    ExpectPalette8Picture(Read(f));
}

TEST(BmpFormat, PixelDataAfterAGap)
{
    BmpFields f = Rgb24(40);
    f.pixelOffset = 200;
    ExpectPalette8Picture(Read(f));
}

TEST(BmpFormat, ImageSizeAndFileSizeFieldsAreNotTrusted)
{
    BmpFields f = Rgb24(40);
    f.imageSize = 0xFFFFFFF0;
    Bytes bytes = WriteBmp(f);
    Put32(bytes, 2, 0xFFFFFFF0);
    ExpectPalette8Picture(ReadBmp(bytes, "test.bmp"));
}
