// RLE8, RLE4 and OS/2 RLE24 pixel data: runs, literal runs, end of line,
// delta, end of picture, skipped pixels black (in reused memory too), runs clipped at the end of
// their row, codes past the top of the picture ending the data, and short
// data refused.
#include <gtest/gtest.h>

#define HWY_WANT_AVX3_DL // as the row kernels are compiled
#include <array>
#include <cstring>
#include <optional>
#include <random>

#include "formats/bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"
#include "split.h"
#include "targets.h"

using namespace bmptest;

namespace {

const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// RLE8 and RLE4: palette index 0 is white, so that pixels left black were
// skipped, not written. RLE24 (bits 24): an OS/2 2.x header, no palette.
BmpFields Rle(unsigned bits, int width, int height, Bytes data)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = static_cast<std::uint16_t>(bits);
    if (bits == 24) {
        f.headerSize = 64;
        f.compression = 4;
    } else {
        f.compression = bits == 8 ? 1 : 2;
        f.palette = {kWhite, kRed, kGreen, kBlue};
        f.colorsUsed = 4;
    }
    f.imageSize = static_cast<std::uint32_t>(data.size());
    f.pixels = std::move(data);
    return f;
}

// Decoding shares a picture's bands of rows out between threads: under
// SplitFor(threads), small pictures too, each row a band where there are 64
// rows or fewer.

// The picture decoded in one band, as a small picture is, and checked
// against it decoded in bands on one thread and on four.
TBitmap Read(const BmpFields& f)
{
    const Bytes file = WriteBmp(f);
    TBitmap whole = ReadBmp(file, "rle.bmp");
    for (const int threads : {1, 4}) {
        const SplitFor split(threads);
        EXPECT_EQ(BitmapBytes(ReadBmp(file, "rle.bmp")), BitmapBytes(whole)) << "in bands on " << threads << " threads";
    }
    return whole;
}

std::string ErrorOf(const BmpFields& f)
{
    try {
        Read(f);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

// The picture as one letter a pixel, rows top first: W white, R, G, B, K black.
std::vector<std::string> Letters(const TBitmap& bitmap)
{
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const Rgb c = PixelAt(bitmap, x, y);
            row += c == kWhite ? 'W' : c == kRed ? 'R' : c == kGreen ? 'G' : c == kBlue ? 'B' : c == kBlack ? 'K' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

// RLE24 colours as stored: blue, green, red.
#define RED24 0, 0, 255
#define GREEN24 0, 255, 0
#define BLUE24 255, 0, 0

// Pixel data of one coding and what it decodes to.
struct Picture {
    const char* name;
    unsigned bits;
    int width, height;
    Bytes data;
    Rows rows; // top first
};

void PrintTo(const Picture& p, std::ostream* out)
{
    *out << p.name;
}

std::string NameOf(const testing::TestParamInfo<Picture>& info)
{
    return info.param.name;
}

Bytes Joined(std::initializer_list<Bytes> parts, int times = 1)
{
    Bytes joined;
    for (int i = 0; i < times; ++i)
        for (const Bytes& part : parts)
            joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// A fuzz finding, from when the check of a long stream was cut in stretches
// at 0, 0 pairs: an end of picture right before such a pair was taken for
// the end of its row, and the codes after it, blue rows, read as pixels. 76
// bytes of codes before that pair and 76 from it.
Bytes CodesAfterTheEndOfPicture()
{
    return Joined({{2, 1}, Joined({{1, 2}}, 36), {0, 1}, {0, 0}, Joined({{2, 3, 0, 0}}, 3), Joined({{1, 3}}, 30), {0, 1}});
}

class Decodes : public testing::TestWithParam<Picture> {};

TEST_P(Decodes, ToItsPixels)
{
    const Picture& p = GetParam();
    EXPECT_EQ(Letters(Read(Rle(p.bits, p.width, p.height, p.data))), p.rows);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Rle24, Decodes,
    testing::Values(
        Picture{"RunsEndOfLineAndEndOfPicture", 24, 3, 2, {2, RED24, 1, BLUE24, 0, 0, 3, GREEN24, 0, 1},
                {"GGG", "RRB"}},
        // 3 pixels take 9 bytes and 5 pixels 15, each padded to an even count.
        Picture{"LiteralRunsOfOddCountsArePadded", 24, 8, 1,
                {0, 3, RED24, GREEN24, BLUE24, 0, 0, 5, BLUE24, GREEN24, RED24, GREEN24, BLUE24, 0, 0, 1},
                {"RGBBGRGB"}},
        Picture{"LiteralRunOfAnEvenCountIsNotPadded", 24, 5, 1, {0, 4, BLUE24, RED24, GREEN24, RED24, 1, GREEN24, 0, 1},
                {"BRGRG"}},
        Picture{"DeltaSkipsPixelsThatStayBlack", 24, 3, 2, {1, RED24, 0, 2, 1, 1, 1, BLUE24, 0, 1},
                {"KKB", "RKK"}},
        Picture{"RunPastTheEndOfItsRowIsClipped", 24, 2, 2, {3, RED24, 0, 0, 1, GREEN24, 0, 1}, {"GK", "RR"}},
        // 3 pixels where 1 fits: the next code is read after all 9 bytes and the padding.
        Picture{"LiteralRunPastTheEndOfItsRowIsClipped", 24, 2, 2,
                {1, GREEN24, 0, 3, RED24, RED24, RED24, 0, 0, 0, 2, BLUE24, 0, 1}, {"BB", "GR"}},
        Picture{"DeltaPastTheTopEndsTheData", 24, 2, 2, {2, RED24, 0, 2, 0, 2, 2, GREEN24}, {"KK", "RR"}},
        Picture{"ShortRunsInAWideRowLeaveTheRestBlack", 24, 10, 2,
                {2, RED24, 1, GREEN24, 0, 0, 1, BLUE24, 0, 2, 3, 0, 2, RED24, 0, 1}, {"BKKKRRKKKK", "RRGKKKKKKK"}}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Rle8, Decodes,
    testing::Values(
        Picture{"RunsEndOfLineAndEndOfPicture", 8, 4, 2, {4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 0, 1}, {"GGBB", "RRRR"}},
        Picture{"LiteralRunsArePaddedToTwoBytes", 8, 7, 1, {0, 3, 1, 2, 3, 0, 0, 4, 1, 2, 3, 1, 0, 1},
                {"RGBRGBR"}},
        // Row 0 (bottom): R, then move right 2 and up 1 to (3, 1): B, end.
        Picture{"DeltaSkipsPixelsThatStayBlack", 8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1}, {"KKKK", "KKKB", "RKKK"}},
        Picture{"EarlyEndOfLineLeavesTheRestOfTheRowBlack", 8, 4, 2, {2, 1, 0, 0, 1, 2, 0, 0, 0, 1},
                {"GKKK", "RRKK"}},
        Picture{"EarlyEndOfPictureLeavesTheRestBlack", 8, 3, 3, {3, 3, 0, 1}, {"KKK", "KKK", "BBB"}},
        Picture{"DataMayEndWithAnEndOfLine", 8, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0}, {"GG", "RR"}},
        Picture{"DataMayEndOnceEveryRowIsDone", 8, 2, 2, {2, 1, 0, 0, 2, 2}, {"GG", "RR"}},
        Picture{"IndicesOutsideThePaletteAreBlack", 8, 4, 1, {2, 200, 1, 1, 1, 77}, {"KKRK"}},
        Picture{"RunPastTheEndOfItsRowIsClipped", 8, 4, 2, {3, 1, 2, 2, 0, 0, 1, 3, 0, 1}, {"BKKK", "RRRG"}},
        Picture{"RunsOnAFullRowAreDropped", 8, 4, 2, {4, 1, 2, 2, 0, 3, 1, 2, 3, 0, 0, 0, 1, 3, 0, 1},
                {"BKKK", "RRRR"}},
        // 3 pixels where 2 fit: the padding byte is skipped and the end of line after it read.
        Picture{"LiteralRunPastTheEndOfItsRowIsClipped", 8, 2, 2, {0, 3, 1, 2, 3, 0, 0, 0, 1, 3, 0, 1},
                {"BK", "RG"}},
        Picture{"LastRowClippedNeedsNoEndOfPicture", 8, 2, 1, {3, 1}, {"RR"}},
        // Neither the run on that row nor the rows above are read.
        Picture{"DeltaPastTheEndOfTheRowEndsTheData", 8, 4, 3, {1, 1, 0, 2, 9, 1, 2, 2, 0, 0, 1, 3, 0, 1},
                {"KKKK", "KKKK", "RKKK"}},
        Picture{"DeltaToTheEndOfARowIsNoWrite", 8, 4, 2, {0, 2, 4, 0, 0, 0, 1, 1, 0, 1}, {"RKKK", "KKKK"}},
        // Codes after a move past the top are not read, not even a half one.
        Picture{"DeltaPastTheTopEndsTheData", 8, 4, 2, {1, 2, 0, 2, 1, 2, 4, 1, 4}, {"KKKK", "GKKK"}},
        Picture{"EndOfLineOnTheLastRowEndsTheData", 8, 2, 1, {2, 1, 0, 0, 1, 1, 0, 0, 1, 2, 0}, {"RR"}},
        Picture{"CodesAfterTheEndOfPictureAreNotRead", 8, 2, 8, CodesAfterTheEndOfPicture(),
                {"KK", "KK", "KK", "KK", "KK", "KK", "KK", "RR"}},
        // In rows wide enough, short runs are stored faster, with bytes past
        // their end that the next code or a move must leave right.
        Picture{"ShortRunsThenEndOfLineOrPictureLeaveTheRestBlack", 8, 10, 2, {1, 1, 2, 2, 0, 0, 3, 3, 0, 1},
                {"BBBKKKKKKK", "RGGKKKKKKK"}},
        Picture{"ShortRunsThenDeltasLeaveTheSkippedPixelsBlack", 8, 10, 2,
                {1, 1, 0, 2, 3, 0, 1, 2, 0, 2, 0, 1, 1, 3, 0, 1}, {"KKKKKBKKKK", "RKKKGKKKKK"}},
        Picture{"ShortRunThenDeltaPastTheEndOfTheRow", 8, 10, 1, {1, 1, 0, 2, 12, 0, 1, 2}, {"RKKKKKKKKK"}},
        Picture{"ShortRunThenLiteralRun", 8, 10, 1, {4, 1, 0, 3, 2, 2, 2, 0, 0, 1}, {"RRRRGGGKKK"}},
        Picture{"ShortRunsUpToTheEndOfTheRow", 8, 6, 1, {1, 1, 1, 2, 1, 3, 2, 1, 1, 2}, {"RGBRRG"}},
        Picture{"LongRunsUpToTheEndOfTheRow", 8, 20, 2, {9, 1, 1, 2, 0, 0, 12, 3, 9, 1, 0, 1},
                {"BBBBBBBBBBBBRRRRRRRR", "RRRRRRRRRGKKKKKKKKKK"}},
        // Stored a block of 8 pixels at a time, the last block short.
        Picture{"LongLiteralRunInAWideRow", 8, 32, 1,
                {0, 17, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 0, 2, 1, 2, 2, 0, 1},
                {"RGBRGBRGBRGBRGBRGRRGGKKKKKKKKKKK"}}),
    NameOf);

INSTANTIATE_TEST_SUITE_P(
    Rle4, Decodes,
    testing::Values(
        Picture{"RunsAlternateTheTwoNibbles", 4, 5, 2, {5, 0x12, 0, 0, 3, 0x33, 0, 1}, {"BBBKK", "RGRGR"}},
        // 5 nibbles take 3 bytes, padded to 4; then 3 nibbles in 2 bytes.
        Picture{"LiteralRunsArePaddedToTwoBytes", 4, 8, 1, {0, 5, 0x12, 0x31, 0x20, 0, 0, 3, 0x33, 0x10, 0, 1},
                {"RGBRGBBR"}},
        Picture{"DeltaAndEndOfLine", 4, 4, 2, {0, 2, 2, 0, 2, 0x11, 0, 0, 1, 0x30, 0, 1}, {"BKKK", "KKRR"}},
        Picture{"RunPastTheEndOfItsRowIsClipped", 4, 3, 2, {5, 0x12, 0, 0, 1, 0x30, 0, 1}, {"BKK", "RGR"}},
        Picture{"RunToTheEndOfItsRowKeepsAlternating", 4, 4, 2, {6, 0x12, 0, 0, 1, 0x30, 0, 1}, {"BKKK", "RGRG"}},
        // 5 nibbles where 3 fit: all 3 bytes and the padding are skipped.
        Picture{"LiteralRunPastTheEndOfItsRowIsClipped", 4, 3, 2, {0, 5, 0x12, 0x31, 0x20, 0, 0, 0, 1, 0x30, 0, 1},
                {"BKK", "RGB"}},
        Picture{"DeltaPastTheTopEndsTheData", 4, 2, 2, {2, 0x11, 0, 0, 0, 2, 0, 1, 2, 0x22, 0, 1}, {"KK", "RR"}},
        Picture{"ShortAndLongRunsInAWideRow", 4, 12, 2, {3, 0x12, 0, 0, 7, 0x12, 2, 0x33, 0, 1},
                {"RGRGRGRBBKKK", "RGRKKKKKKKKK"}},
        Picture{"LongLiteralRunInAWideRow", 4, 32, 1,
                {0, 19, 0x12, 0x31, 0x23, 0x12, 0x31, 0x23, 0x12, 0x31, 0x23, 0x10, 0, 1},
                {"RGBRGBRGBRGBRGBRGBRKKKKKKKKKKKKK"}}),
    NameOf);

namespace {

// A row of count letters, each of the pattern in turn.
std::string Repeat(std::size_t count, const std::string& pattern)
{
    std::string row;
    while (row.size() < count)
        row += pattern[row.size() % pattern.size()];
    return row;
}

// The rows a converter writes that codes each row's padding as pixels: each
// row covered to its padded width, ending in short runs or in a long one or a
// literal run, reaching past the row's end.
struct PaddedRows {
    unsigned bits;
    int width;
};

void PrintTo(const PaddedRows& p, std::ostream* out)
{
    *out << "RLE" << p.bits << ", width " << p.width;
}

class PaddingRuns : public testing::TestWithParam<PaddedRows> {};

TEST_P(PaddingRuns, AreClippedAtTheEndOfTheRow)
{
    const auto [bits, width] = GetParam();
    const auto w = static_cast<std::size_t>(width);
    Bytes data;
    Rows rows;
    const auto byte = [](std::size_t n) { return static_cast<std::uint8_t>(n); };
    if (bits == 8) {
        const std::size_t padded = (w + 3) / 4 * 4;
        data = {150, 1, 0, 4, 3, 1, 2, 3, byte(padded - 162), 2, 1, 2, 1, 3, 1, 3, 1, 3, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0,
                100, 1, byte(padded - 100), 3, 0, 0, 0, 1};
        rows = {Repeat(100, "R") + Repeat(w - 100, "B"),
                (Repeat(150, "R") + "BRGB" + Repeat(padded - 162, "G") + "GBBBRGRG").substr(0, w)};
    } else {
        const std::size_t padded = (w + 7) / 8 * 8;
        data = {byte(padded - 4), 0x12, 0, 4, 0x31, 0x23, 0, 0, byte(padded), 0x33, 0, 1};
        rows = {Repeat(w, "B"), (Repeat(padded - 4, "RG") + "BRGB").substr(0, w)};
    }
    const TBitmap bitmap = Read(Rle(bits, width, 2, data));
    EXPECT_EQ(Letters(bitmap), rows);
    for (int y = 0; y < 2; ++y) // the bitmap's own row padding stays zero
        for (std::size_t i = 3 * w; i < bitmap.GetStride(); ++i)
            EXPECT_EQ(bitmap.GetScanline(y)[i], 0) << "row " << y << ", byte " << i;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Rle, PaddingRuns,
                         testing::Values(PaddedRows{8, 301}, PaddedRows{8, 302}, PaddedRows{8, 303}, PaddedRows{4, 5},
                                         PaddedRows{4, 7}, PaddedRows{4, 11}),
                         [](const testing::TestParamInfo<PaddedRows>& row) {
                             return "Rle" + std::to_string(row.param.bits) + "Width" +
                                    std::to_string(row.param.width);
                         });

namespace {

// A picture big enough that its pixel memory is kept for reuse when it is
// released, and the red pixels of its data: runs of count pixels from column
// x of row y from the top. Every other pixel is skipped.
constexpr int kBig = 300;

struct Skips {
    const char* name;
    Bytes data;
    struct Red {
        std::size_t x, y, count;
    };
    std::vector<Red> red;
};

void PrintTo(const Skips& s, std::ostream* out)
{
    *out << s.name;
}

class SkippedPixels : public testing::TestWithParam<Skips> {};

// A white bitmap's block, released for the next bitmap to take.
void ReleaseWhiteBlock()
{
    TBitmap white;
    white.SetSize(kBig, kBig);
    for (int y = 0; y < kBig; ++y)
        std::memset(white.GetScanline(y), 255, 3 * std::size_t{kBig});
}

// The bitmap gets back the block of a white one just released: what the
// codes skip must be cleared, not left as the block was. In one band, and in
// 64 bands of 4 or 5 rows, which the moves enter, cross and jump over.
TEST_P(SkippedPixels, AreBlackInReusedPixelMemory)
{
    const Skips& s = GetParam();
    Rows rows(kBig, std::string(kBig, 'K'));
    for (const auto [x, y, count] : s.red)
        rows[y].replace(x, count, count, 'R');
    const Bytes file = WriteBmp(Rle(8, kBig, kBig, s.data));
    ReleaseWhiteBlock();
    EXPECT_EQ(Letters(ReadBmp(file, "rle.bmp")), rows) << "in one band";
    for (const int threads : {1, 4}) {
        const SplitFor split(threads);
        ReleaseWhiteBlock();
        EXPECT_EQ(Letters(ReadBmp(file, "rle.bmp")), rows) << "in bands on " << threads << " threads";
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Rle8, SkippedPixels,
    testing::Values(Skips{"EndOfLineThenEndOfPicture", {2, 1, 0, 0, 1, 1, 0, 1}, {{0, 299, 2}, {0, 298, 1}}},
                    // To column 6 of row 2 from the bottom.
                    Skips{"DeltaUpAndAlong", {1, 1, 0, 2, 5, 2, 1, 1, 0, 1}, {{0, 299, 1}, {6, 297, 1}}},
                    Skips{"DeltaAlongItsRow", {1, 1, 0, 2, 5, 0, 1, 1, 0, 1}, {{0, 299, 1}, {6, 299, 1}}},
                    Skips{"DeltaPastTheEndOfTheRow", {50, 1, 0, 2, 255, 0, 4, 1}, {{0, 299, 50}}},
                    Skips{"DeltaPastTheTop", {0, 2, 250, 255, 4, 1, 0, 2, 0, 255}, {{250, 44, 4}}},
                    Skips{"LiteralRunThenEndOfPicture", {0, 3, 1, 1, 1, 0, 0, 1}, {{0, 299, 3}}},
                    // Bands start at rows 0, 4, 9, 14, ... 295 from the bottom.
                    Skips{"DeltaAcrossSeveralBands", {1, 1, 0, 2, 5, 20, 1, 1, 0, 1}, {{0, 299, 1}, {6, 279, 1}}},
                    Skips{"DeltaOntoTheFirstRowOfABand", {1, 1, 0, 2, 0, 9, 2, 1, 0, 1}, {{0, 299, 1}, {1, 290, 2}}},
                    Skips{"DeltaOntoTheLastRowOfABand", {0, 2, 7, 8, 2, 1, 0, 1}, {{7, 291, 2}}},
                    Skips{"DeltaIntoTheTopBand", {0, 2, 0, 255, 0, 2, 9, 44, 3, 1, 0, 1}, {{9, 0, 3}}},
                    Skips{"EndOfLineOntoABandsFirstRow",
                          {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1},
                          {{0, 299, 1}, {0, 295, 1}}},
                    Skips{"EndOfPictureAtTheEndOfABand", {1, 1, 0, 0, 0, 0, 0, 0, 2, 1, 0, 1}, {{0, 299, 1}, {0, 296, 2}}},
                    Skips{"EndOfPictureAtTheStartOfABand", {0, 2, 0, 4, 0, 1}, {}},
                    // Row 0 full, its second run clipped; then a delta up 64 rows, and a literal run clipped.
                    Skips{"ClippedRunsThenDeltaAcrossBands",
                          {200, 1, 200, 1, 0, 0, 0, 2, 10, 64, 5, 1, 0, 2, 255, 0, 0, 2, 25, 0, 0, 21, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                           1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1},
                          {{0, 299, 300}, {10, 234, 5}, {295, 234, 5}}}),
    [](const testing::TestParamInfo<Skips>& row) { return row.param.name; });

namespace {

// Pixel data that ends before the picture is complete, and the message.
struct CutShort {
    const char* name;
    unsigned bits;
    int width, height;
    Bytes data;
    std::string error;
};

void PrintTo(const CutShort& c, std::ostream* out)
{
    *out << c.name;
}

class CutShortData : public testing::TestWithParam<CutShort> {};

TEST_P(CutShortData, IsAnErrorThatSaysWhere)
{
    const CutShort& c = GetParam();
    EXPECT_EQ(ErrorOf(Rle(c.bits, c.width, c.height, c.data)), "rle.bmp: the file is damaged: " + c.error);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Rle, CutShortData,
    testing::Values(
        CutShort{"BetweenCodes", 8, 2, 3, {2, 1, 0, 0},
                 "its pixel data ends at byte 4, in row 1 from the bottom of 3, before the end-of-picture mark"},
        CutShort{"InHalfACode", 8, 8, 1, {4, 1, 0},
                 "its pixel data ends at byte 3, in row 0 from the bottom of 1, before the end-of-picture mark"},
        // A clipped row is full, but the rows above it are still missing.
        CutShort{"AfterAClippedRow", 8, 2, 2, {3, 1},
                 "its pixel data ends at byte 2, in row 0 from the bottom of 2, before the end-of-picture mark"},
        CutShort{"InsideALiteralRun", 8, 8, 1, {2, 1, 0, 5, 1, 2},
                 "its pixel data ends at byte 6 inside a literal run that starts at byte 2, in row 0 from the bottom "
                 "of 1, before the end-of-picture mark"},
        CutShort{"InsideADelta", 8, 8, 2, {0, 0, 0, 2, 1},
                 "its pixel data ends at byte 5 inside a delta that starts at byte 2, in row 1 from the bottom of 2, "
                 "before the end-of-picture mark"},
        CutShort{"InsideARle4LiteralRun", 4, 8, 1, {0, 5, 0x12, 0x34},
                 "its pixel data ends at byte 4 inside a literal run that starts at byte 0, in row 0 from the bottom "
                 "of 1, before the end-of-picture mark"},
        CutShort{"InsideARle24Run", 24, 4, 1, {2, 0, 0},
                 "its pixel data ends at byte 3 inside a run that starts at byte 0, in row 0 from the bottom of 1, "
                 "before the end-of-picture mark"},
        CutShort{"InsideARle24LiteralRun", 24, 4, 1, {1, RED24, 0, 3, GREEN24, 0, 255},
                 "its pixel data ends at byte 11 inside a literal run that starts at byte 4, in row 0 from the "
                 "bottom of 1, before the end-of-picture mark"}),
    [](const testing::TestParamInfo<CutShort>& row) { return row.param.name; });

TEST(Rle, TopDownRowsAreRefused)
{
    auto f = Rle(8, 2, -2, {0, 1});
    EXPECT_EQ(ErrorOf(f), "rle.bmp: this kind of BMP cannot be shown: RLE8 pictures stored top-down (height -2) are "
                          "not supported");
}

TEST(Rle, CompressionMustMatchTheBitDepth)
{
    auto f = Rle(8, 2, 2, {0, 1});
    f.compression = 2;
    EXPECT_EQ(ErrorOf(f), "rle.bmp: the file is damaged: its header gives 8 bits per pixel, but RLE4 compression needs 4");
    auto g = Rle(4, 2, 2, {0, 1});
    g.compression = 1;
    EXPECT_EQ(ErrorOf(g), "rle.bmp: the file is damaged: its header gives 4 bits per pixel, but RLE8 compression needs 8");
}

namespace {

// Random pixel data of every code, as encoders write it and as they do not:
// runs that pass the end of their row, literal runs of palette index 0 (so
// that 0, 0 pairs lie inside them at even offsets, where ends of lines do),
// deltas, some of 0, 0 and some past the end of their row or the top, ends
// of line on the last row with codes after them. One seed in four leaves out
// the end-of-picture mark, one in four cuts the data short, one in four has
// codes after the mark.
Bytes RandomCodes(unsigned bits, int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const std::size_t valueBytes = bits == 24 ? 3 : 1;
    Bytes data;
    const auto rowsOfCodes = [&](int rows) {
        for (int y = 0; y < rows; ++y) {
            for (unsigned codes = below(12); codes > 0; --codes) {
                const unsigned kind = below(20);
                if (kind < 10) { // a run
                    data.push_back(static_cast<std::uint8_t>(1 + below(static_cast<unsigned>(width) / 2 + 2)));
                    for (std::size_t b = 0; b < valueBytes; ++b)
                        data.push_back(static_cast<std::uint8_t>(below(3) == 0 ? 0 : below(4)));
                } else if (kind < 18) { // a literal run, padded to an even count of bytes
                    const unsigned count = 3 + below(static_cast<unsigned>(width) / 2 + 1);
                    data.insert(data.end(), {0, static_cast<std::uint8_t>(count)});
                    const std::size_t bytes = bits == 24 ? 3 * count : bits == 4 ? (count + 1) / 2 : count;
                    for (std::size_t b = 0; b < bytes; ++b)
                        data.push_back(static_cast<std::uint8_t>(below(2) == 0 ? 0 : below(4)));
                    if (bytes % 2 == 1)
                        data.push_back(0);
                } else { // a delta
                    const unsigned dx = below(8) == 0 ? below(static_cast<unsigned>(width) + 2) : 0;
                    data.insert(data.end(),
                                {0, 2, static_cast<std::uint8_t>(dx), static_cast<std::uint8_t>(below(4) == 0 ? below(3) : 0)});
                }
            }
            data.insert(data.end(), {0, 0});
        }
    };
    // Rows of codes for half the picture, so that what ends the data shows,
    // or for more than all of it; after the end-of-picture mark, codes that
    // are not read.
    rowsOfCodes(seed % 2 == 0 ? height / 2 : height + 1);
    if (seed % 4 != 1)
        data.insert(data.end(), {0, 1});
    if (seed % 4 == 3)
        rowsOfCodes(height / 2);
    if (seed % 4 == 2)
        data.resize(data.size() - 1 - below(static_cast<unsigned>(std::min<std::size_t>(data.size() - 1, 40))));
    return data;
}

// What a file reads to: its pixels, or its message.
std::string Outcome(const Bytes& file)
{
    try {
        const TBitmap bitmap = ReadBmp(file, "rle.bmp");
        const std::vector<std::uint8_t> bytes = BitmapBytes(bitmap);
        return std::string(bytes.begin(), bytes.end());
    } catch (const Exception& e) {
        return e.what();
    }
}

} // namespace

// Whatever the data, the bands decoded on several threads, each from where
// the check found the codes reach it, must come to what one thread decoding
// from the start comes to, pixel for pixel or word for word. Under this split
// every picture, small as it is, is cut into bands.
TEST(Rle, DecodesInBandsAsFromTheStart)
{
    int longData = 0, refused = 0;
    for (const unsigned bits : {8u, 4u, 24u})
        for (unsigned seed = 0; seed < 60; ++seed) {
            const Bytes data = RandomCodes(bits, 40, 30, seed);
            const Bytes file = WriteBmp(Rle(bits, 40, 30, data));
            const std::string whole = Outcome(file); // a small picture: its check reads from the start
            for (const int threads : {1, 4}) {
                const SplitFor split(threads);
                EXPECT_EQ(Outcome(file), whole) << "RLE" << bits << ", seed " << seed << ", " << threads << " threads";
            }
            longData += data.size() >= 128;
            refused += whole.rfind("rle.bmp: ", 0) == 0;
        }
    // The data must be long enough to reach several bands, and the faults common enough to show.
    EXPECT_GT(longData, 100);
    EXPECT_GT(refused, 20);
}

// A bitmap too big for the caches is written through a scratch row streamed
// into it: each of its rows must come out as the same codes decode to in a
// small picture, whose rows are written where they lie. The codes of a row
// take one of a few forms (runs, literal runs, a delta, a row left short).
TEST(Rle, RowsOfAHugeBitmapAreStreamedWhole)
{
    constexpr int kWidth = 3000, kForms = 5, kHeight = 4000; // 36 MB of pixels
    const auto rowCodes = [](int form, Bytes& data) {
        for (int i = 0; i < 40; ++i) {
            data.insert(data.end(), {static_cast<std::uint8_t>(1 + (i * 7 + form) % 40), static_cast<std::uint8_t>((i + form) % 4)});
            data.insert(data.end(), {0, 7, 1, 2, 3, 0, 1, 2, 3, 0});
        }
        if (form == 3)
            data.insert(data.end(), {0, 2, 200, 0, 250, 2});
        if (form != 4) // else the rest of the row is skipped
            data.insert(data.end(), {255, 1, 255, 2, 255, 3, 255, 1, 255, 2, 255, 3, 255, 1, 255, 2, 255, 3});
        data.insert(data.end(), {0, 0});
    };
    const auto picture = [&](int height) {
        Bytes data;
        for (int y = 0; y < height; ++y)
            rowCodes(y % kForms, data);
        data.insert(data.end(), {0, 1});
        return ReadBmp(WriteBmp(Rle(8, kWidth, height, data)), "rle.bmp");
    };
    const TBitmap huge = picture(kHeight), forms = picture(kForms);
    for (const int threads : {1, 4}) {
        const SplitFor split(threads);
        EXPECT_EQ(BitmapBytes(picture(kHeight)), BitmapBytes(huge)) << threads << " threads";
    }
    for (int fromBottom = 0; fromBottom < kHeight; ++fromBottom) {
        const auto* row = huge.GetScanline(kHeight - 1 - fromBottom);
        const auto* expected = forms.GetScanline(kForms - 1 - fromBottom % kForms);
        ASSERT_EQ(std::memcmp(row, expected, 3 * std::size_t{kWidth}), 0) << "row " << fromBottom << " from the bottom";
    }
}

namespace {

// A palette of 256 colours that all differ, for RLE8.
std::vector<Rgb> AllColours()
{
    std::vector<Rgb> colours;
    for (unsigned i = 0; i < 256; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 37)});
    return colours;
}

// RLE8 data decoded a pixel at a time, straight from the grammar of the
// codes; the picture's rows from the bottom, or none where the data ends
// before the picture is complete.
std::optional<std::vector<Rgb>> DecodedByHand(const Bytes& d, unsigned width, unsigned height)
{
    const std::vector<Rgb> colours = AllColours();
    std::vector<Rgb> pixels(std::size_t{width} * height, kBlack);
    unsigned x = 0, y = 0;
    std::size_t at = 0;
    const auto put = [&](unsigned count, auto index) {
        const unsigned kept = std::min(count, width - x);
        for (unsigned i = 0; i < kept; ++i)
            pixels[std::size_t{y} * width + x + i] = colours[index(i)];
        x += kept;
    };
    while (y < height) {
        if (d.size() - at < 2)
            return y == height - 1 && x == width ? std::optional(pixels) : std::nullopt;
        const unsigned first = d[at], second = d[at + 1];
        at += 2;
        if (first != 0) {
            put(first, [&](unsigned) { return second; });
        } else if (second == 0) {
            x = 0, ++y;
        } else if (second == 1) {
            break;
        } else if (second == 2) {
            if (d.size() - at < 2)
                return std::nullopt;
            const unsigned dx = d[at], dy = d[at + 1];
            at += 2;
            if (dx > width - x)
                break;
            x += dx, y += dy;
        } else {
            if (d.size() - at < second)
                return std::nullopt;
            put(second, [&](unsigned i) { return d[at + i]; });
            at += std::min<std::size_t>(second + second % 2, d.size() - at);
        }
    }
    return pixels;
}

// Codes of the lengths where a block of indices begins, fills and
// overflows (1, 2, 15 to 17, 31 to 33, 63 to 65 and 255 pixels, and others), of indices from
// both halves of the palette, among ends of line, deltas, rows cut short,
// codes past the end of the row or the picture; the data cut short for one
// seed in three.
Bytes CodesOfEveryLength(unsigned seed)
{
    constexpr std::array<unsigned, 13> kLengths = {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 3};
    std::mt19937 random(seed);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    const auto byte = [&] { return static_cast<std::uint8_t>(below(256)); };
    Bytes data;
    for (unsigned codes = 20 + below(60); codes > 0; --codes) {
        const unsigned kind = below(16), count = below(3) == 0 ? 1 + below(40) : kLengths[below(13)];
        if (kind < 7) {
            data.insert(data.end(), {static_cast<std::uint8_t>(count), byte()});
        } else if (kind < 14 && count >= 3) {
            data.insert(data.end(), {0, static_cast<std::uint8_t>(count)});
            for (unsigned i = 0; i < count + count % 2; ++i)
                data.push_back(byte());
        } else if (kind == 14) {
            data.insert(data.end(), {0, 2, static_cast<std::uint8_t>(below(20)), static_cast<std::uint8_t>(below(2))});
        } else {
            data.insert(data.end(), {0, 0});
        }
    }
    if (seed % 3 == 1)
        data.insert(data.end(), {0, 1});
    if (seed % 3 == 2)
        data.resize(data.size() - 1 - below(20));
    return data;
}

} // namespace

// The blocks of indices and their colours, on every instruction set, must
// come to what the codes give decoded one pixel at a time: in rows narrower
// than a vector of indices and wider, at every phase of the blocks.
TEST(Rle, Rle8BlocksOfIndicesDecodeAsPixelByPixel)
{
    int refused = 0, pictures = 0;
    for (const unsigned width : {37u, 150u})
        for (unsigned seed = 0; seed < 150; ++seed) {
            const Bytes data = CodesOfEveryLength(seed);
            BmpFields f = Rle(8, static_cast<int>(width), 6, data);
            f.palette = AllColours();
            f.colorsUsed = 256;
            const std::optional<std::vector<Rgb>> expected = DecodedByHand(data, width, 6);
            refused += !expected;
            OnEveryTarget([&] {
                if (!expected) {
                    EXPECT_NE(ErrorOf(f), "(loaded)") << "width " << width << ", seed " << seed;
                    return;
                }
                const TBitmap bitmap = Read(f);
                for (unsigned y = 0; y < 6; ++y)
                    for (unsigned x = 0; x < width; ++x)
                        ASSERT_EQ(PixelAt(bitmap, static_cast<int>(x), static_cast<int>(5 - y)),
                                  (*expected)[std::size_t{y} * width + x])
                            << "pixel " << x << " of row " << y << " from the bottom, width " << width << ", seed "
                            << seed;
            });
            ++pictures;
        }
    // Both outcomes must be common enough to show.
    EXPECT_GT(refused, pictures / 20);
    EXPECT_LT(refused, pictures / 2);
}
