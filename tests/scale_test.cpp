/*
 * Checks the size a picture gets when fitted into a box, and the averaging that shrinks a 24-bit
 * bitmap to a given size. Fitted sizes are compared with a table of cases. For the averaging,
 * seeded noise is compared with a slow floating-point mean of each block, and plain pictures with
 * a value known beforehand. One more test holds a run under a split of four against a run under a
 * split of one, byte for byte.
 */
#include "imaging/scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "split.h"

namespace {

// ScaleDown takes no size of its own: it reads the target from the result, so the result must be
// sized before the call.
TBitmap ScaledDown(const TBitmap& source, TExtent extent)
{
    TBitmap result;
    result.SetSize(extent.width, extent.height);
    ScaleDown(source, result);
    return result;
}

TBitmap Filled(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    TBitmap bitmap;
    bitmap.WriteRows(width, height, [&](int, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = blue;
            row[3 * x + 1] = green;
            row[3 * x + 2] = red;
        }
    });
    return bitmap;
}

// The fixed seed makes a failure repeatable; each byte is the low eight bits of one draw.
TBitmap Noise(int width, int height)
{
    std::mt19937 random(7);
    TBitmap bitmap;
    bitmap.WriteRows(width, height, [&](int, std::uint8_t* row) {
        for (int i = 0; i < 3 * width; ++i)
            row[i] = static_cast<std::uint8_t>(random());
    });
    return bitmap;
}

// The mean of the source pixels whose centres fall inside the result pixel,
// in floating point: the box filter as a formula.
int BlockMean(const TBitmap& source, TExtent extent, int x, int y, int channel)
{
    // Source column c belongs to result column floor(c / sx). From 23 to 7 columns sx is about
    // 3.29, so columns 0 to 3 go to result column 0 and 4 to 6 to column 1. The extent must not
    // exceed the source, or a result pixel could get no source pixel and the count would stay 0.
    const double sx = double(source.GetWidth()) / extent.width;
    const double sy = double(source.GetHeight()) / extent.height;
    double sum = 0;
    int count = 0;
    for (int row = 0; row < source.GetHeight(); ++row)
        for (int column = 0; column < source.GetWidth(); ++column)
            if (std::floor(row / sy) == y && std::floor(column / sx) == x) {
                sum += source.GetScanline(row)[3 * column + channel];
                ++count;
            }
    // Halves round up: a mean of 127.5 gives 128.
    return static_cast<int>(std::floor(sum / count + 0.5));
}

struct FitCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and
    // must be unique in the table.
    const char* name;
    TExtent picture;
    TExtent box;
    TExtent fitted;
};

class FittedExtentTest : public testing::TestWithParam<FitCase> {};

TEST_P(FittedExtentTest, ScalesDownOnlyAndKeepsTheAspect)
{
    EXPECT_EQ(FittedExtent(GetParam().picture, GetParam().box), GetParam().fitted);
}

// The tighter side sets the scale and the other is rounded: 600 x 100 becomes 513 wide, and 100 *
// 513 / 600 = 85.5 gives 86. A side that would round to 0 stays 1, unless the picture or the box
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Pictures, FittedExtentTest,
    testing::Values(FitCase{"wide_photo", {6000, 4000}, {513, 385}, {513, 342}},
                    FitCase{"tall_scan", {1000, 4000}, {513, 385}, {96, 385}},
                    FitCase{"small_stays_as_it_is", {100, 50}, {513, 385}, {100, 50}},
                    FitCase{"the_pane_itself", {513, 385}, {513, 385}, {513, 385}},
                    FitCase{"one_side_larger", {600, 100}, {513, 385}, {513, 86}},
                    FitCase{"a_thin_line_keeps_a_pixel", {20000, 10}, {513, 385}, {513, 1}},
                    FitCase{"a_column_keeps_a_pixel", {3, 16384}, {513, 385}, {1, 385}},
                    FitCase{"empty_picture", {0, 0}, {513, 385}, {0, 0}},
                    FitCase{"empty_pane", {100, 50}, {0, 385}, {0, 0}}),
    [](const testing::TestParamInfo<FitCase>& fit) { return std::string(fit.param.name); });

// Result sizes that divide the source evenly and that do not, down to 1 x 1.
TEST(ScaleDownTest, EachPixelIsTheRoundedMeanOfItsBlock)
{
    const TBitmap source = Noise(23, 17);
    // 23 x 17 leaves blocks of a single pixel, a plain copy; at 22 x 16 only the first column and
    // the first row take two source lines.
    for (const TExtent extent : {TExtent{23, 17}, TExtent{7, 5}, TExtent{11, 17}, TExtent{1, 1}, TExtent{22, 16}}) {
        const TBitmap result = ScaledDown(source, extent);
        ASSERT_EQ(result.GetWidth(), extent.width);
        ASSERT_EQ(result.GetHeight(), extent.height);
        for (int y = 0; y < extent.height; ++y)
            for (int x = 0; x < extent.width; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_EQ(result.GetScanline(y)[3 * x + channel], BlockMean(source, extent, x, y, channel))
                        << extent.width << " x " << extent.height << " at " << x << ", " << y;
    }
}

// Counts far beyond a few pixels, in 32-bit sums of bands taller than 257 rows.
TEST(ScaleDownTest, AMeanOfMillionsOfPixelsIsExact)
{
    // 257 rows of 255 add up to 65535, the most 16 bits hold. Three result rows still give bands
    // of 401, 400 and 400 rows, and the single pixel averages 1,801,500.
    const TBitmap source = Noise(1500, 1201);
    for (const TExtent extent : {TExtent{1, 1}, TExtent{2, 3}}) {
        const TBitmap result = ScaledDown(source, extent);
        for (int y = 0; y < extent.height; ++y)
            for (int x = 0; x < extent.width; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_EQ(result.GetScanline(y)[3 * x + channel], BlockMean(source, extent, x, y, channel));
    }
}

// Black and white in a fine checkerboard average to the grey between them.
TEST(ScaleDownTest, BlackAndWhiteMixToGrey)
{
    TBitmap board;
    board.WriteRows(8, 8, [](int y, std::uint8_t* row) {
        for (int x = 0; x < 8; ++x)
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = (x + y) % 2 ? 255 : 0;
    });
    // Each 2 x 2 block holds two white and two black pixels: 510 / 4 = 127.5, rounded up to 128.
    const TBitmap result = ScaledDown(board, {4, 4});
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(result.GetScanline(y)[i], 128);
}

// A band of more rows than a 16-bit sum of white holds.
TEST(ScaleDownTest, TallBandsOfWhiteStayWhite)
{
    // One column of 1000 white rows sums to 255000, far past 65535.
    const TBitmap result = ScaledDown(Filled(3, 1000, 255, 255, 255), {1, 1});
    EXPECT_EQ(result.GetScanline(0)[0], 255);
    EXPECT_EQ(result.GetScanline(0)[1], 255);
    EXPECT_EQ(result.GetScanline(0)[2], 255);
}

TEST(ScaleDownTest, KeepsTheChannelsApart)
{
    // Three different values show a swapped or mixed channel, and neither 30 / 7 nor 20 / 3 is
    // whole, so the blocks differ in size.
    const TBitmap result = ScaledDown(Filled(30, 20, 10, 20, 200), {7, 3});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) {
            EXPECT_EQ(result.GetScanline(y)[3 * x], 10);
            EXPECT_EQ(result.GetScanline(y)[3 * x + 1], 20);
            EXPECT_EQ(result.GetScanline(y)[3 * x + 2], 200);
        }
}

// Shared out over threads by pieces of result rows, under a split that
// gives small pictures threads too, the bytes are those of one thread.
TEST(ScaleDownTest, OnSeveralThreadsGivesTheOneThreadResult)
{
    const TBitmap source = Noise(601, 457);
    // The last two sizes have few rows to share out, the very last a single one.
    for (const TExtent extent : {TExtent{513, 385}, TExtent{100, 77}, TExtent{7, 5}, TExtent{3, 1}}) {
        // The lambda ends the life of the first split before the second is made.
        const TBitmap alone = [&] {
            const SplitFor split(1);
            return ScaledDown(source, extent);
        }();
        const SplitFor split(4);
        const TBitmap shared = ScaledDown(source, extent);
        // Compares the pixels' bytes only, not what may follow them in a row.
        for (int y = 0; y < extent.height; ++y)
            ASSERT_EQ(std::memcmp(shared.GetScanline(y), alone.GetScanline(y), 3 * std::size_t(extent.width)), 0)
                << extent.width << " x " << extent.height << ", row " << y;
    }
}

TEST(ScaleDownTest, AnEmptyPictureGivesAnEmptyOne)
{
    EXPECT_TRUE(ScaledDown(TBitmap(), {0, 0}).Empty());
}

} // namespace
