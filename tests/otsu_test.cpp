#include "imaging/otsu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "imaging/binarize.h"
#include "core/pool.h"
#include "targets.h"

namespace {


// Every colour once: x + 4096 * y = (r << 16) | (g << 8) | b.
TBitmap AllColours()
{
    TBitmap bitmap;
    bitmap.SetSize(4096, 4096);
    for (int y = 0; y < 4096; ++y) {
        std::uint8_t* row = bitmap.GetScanline(y);
        for (int x = 0; x < 4096; ++x) {
            const unsigned c = static_cast<unsigned>(y) * 4096 + static_cast<unsigned>(x);
            row[3 * x] = c & 0xFF;
            row[3 * x + 1] = (c >> 8) & 0xFF;
            row[3 * x + 2] = c >> 16;
        }
    }
    return bitmap;
}

LumaHistogram Histogram(const std::map<int, std::uint64_t>& counts)
{
    LumaHistogram histogram{};
    for (const auto& [luma, count] : counts)
        histogram[static_cast<std::size_t>(luma)] = count;
    return histogram;
}

// Otsu's method as it is usually written, in doubles over the fractions of
// pixels (w the share at or below t, m its mean times w, mT the mean).
std::vector<double> FloatVariances(const LumaHistogram& histogram)
{
    double pixels = 0, sum = 0;
    for (std::size_t l = 0; l < histogram.size(); ++l) {
        pixels += static_cast<double>(histogram[l]);
        sum += static_cast<double>(histogram[l]) * static_cast<double>(l);
    }
    std::vector<double> variances;
    double below = 0, belowSum = 0;
    for (std::size_t t = 0; t <= 248; ++t) {
        below += static_cast<double>(histogram[t]);
        belowSum += static_cast<double>(histogram[t]) * static_cast<double>(t);
        const double w = below / pixels, m = belowSum / pixels, mT = sum / pixels;
        variances.push_back(below == 0 || below == pixels ? 0 : (mT * w - m) * (mT * w - m) / (w * (1 - w)));
    }
    return variances;
}

} // namespace

TEST(HistogramOfLuma, EveryColourMatchesTheReferenceOnEveryTarget)
{
    const TBitmap colours = AllColours();
    const LumaHistogram expected = HistogramOfLumaReference(colours);
    OnEveryTargetAndSplit([&] { EXPECT_EQ(HistogramOfLuma(colours), expected); });
}

TEST(HistogramOfLuma, EmptyPictureCountsNothing)
{
    TBitmap empty;
    empty.SetSize(0, 5);
    EXPECT_EQ(HistogramOfLuma(empty), LumaHistogram{});
}

// Rows of every width a vector step and its tail can take, at every offset
// from a vector boundary, ending where their memory ends so that the
// sanitizer sees a read one byte past them.
TEST(AddRowToHistogram, EveryWidthAndMisalignmentMatchesTheReferenceOnEveryTarget)
{
    constexpr std::size_t kWidestVector = 64;
    std::mt19937 random(11);
    for (std::size_t width = 0; width <= 2 * kWidestVector; ++width) {
        std::vector<std::uint8_t> pixels(3 * width);
        std::generate(pixels.begin(), pixels.end(), [&] { return static_cast<std::uint8_t>(random()); });
        LumaHistogram expected{};
        for (std::size_t x = 0; x < width; ++x)
            ++expected[static_cast<std::size_t>(PixelLuma(pixels[3 * x], pixels[3 * x + 1], pixels[3 * x + 2]))];
        OnEveryTarget([&] {
            for (std::size_t offset = 0; offset < kWidestVector; ++offset) {
                const std::size_t size = offset + pixels.size();
                auto* memory = static_cast<std::uint8_t*>(::operator new(size, std::align_val_t{kWidestVector}));
                std::copy(pixels.begin(), pixels.end(), memory + offset);
                LumaHistogram histogram{};
                AddRowToHistogram(memory + offset, width, histogram);
                ::operator delete(memory, std::align_val_t{kWidestVector});
                ASSERT_EQ(histogram, expected) << "width " << width << ", offset " << offset;
            }
        });
        if (HasFatalFailure())
            return;
    }
}

struct OtsuCase {
    const char* name;
    std::map<int, std::uint64_t> counts; // luminance: pixels
    int expected;
};

class OtsuTable : public testing::TestWithParam<OtsuCase> {};

constexpr int kFallback = 77;

TEST_P(OtsuTable, GivesTheKnownThreshold)
{
    EXPECT_EQ(OtsuThreshold(Histogram(GetParam().counts), kFallback), GetParam().expected);
}

constexpr std::uint64_t kBig = std::uint64_t{1} << 40;

INSTANTIATE_TEST_SUITE_P(
    Histograms, OtsuTable,
    testing::Values(
        // Every t between two peaks splits them alike: the smallest wins.
        OtsuCase{"two_peaks", {{50, 100}, {200, 100}}, 50},
        OtsuCase{"two_spread_peaks", {{20, 5}, {30, 10}, {40, 5}, {180, 5}, {190, 10}, {200, 5}}, 40},
        OtsuCase{"unequal_classes", {{10, 3}, {20, 1}, {100, 1}, {220, 6}}, 100},
        OtsuCase{"black_and_white", {{0, 1}, {254, 1}}, 0},
        OtsuCase{"highest_threshold", {{248, 1}, {254, 1}}, 248},
        // Nothing to split: the caller's threshold stays.
        OtsuCase{"one_colour", {{128, 1000}}, kFallback},
        OtsuCase{"one_colour_black", {{0, 5}}, kFallback},
        OtsuCase{"all_above_248", {{250, 3}, {254, 5}}, kFallback},
        OtsuCase{"no_pixels", {}, kFallback},
        // Exact ties between different splits go to the smaller t; in the
        // second, doubles come out a little higher at 64 and pick it.
        OtsuCase{"exact_tie", {{0, 1}, {1, 1}, {2, 1}}, 0},
        OtsuCase{"exact_tie_mirrored", {{10, 1}, {64, 12345677}, {118, 1}}, 10},
        // 2^28 pixels, the split at 0 ahead by a part in 10^8: doubles lose
        // that in 1 - w, the share of the 4 pixels above 100, and pick 100.
        OtsuCase{"near_tie", {{0, 1}, {100, 268435451}, {150, 4}}, 0},
        OtsuCase{"near_tie_other_way", {{0, 4}, {50, 268435451}, {150, 1}}, 50},
        // Sums of squares far beyond 128 bits.
        OtsuCase{"huge_counts", {{0, kBig}, {1, kBig + 1}, {254, 2 * kBig}}, 1}),
    [](const testing::TestParamInfo<OtsuCase>& c) { return std::string(c.param.name); });

// Random pictures of a few colours, where no two different splits come
// near a tie, against the doubles.
TEST(OtsuThreshold, AgreesWithFloatingPointAwayFromTies)
{
    std::mt19937 random(5);
    int compared = 0;
    for (int picture = 0; picture < 300; ++picture) {
        TBitmap bitmap;
        bitmap.SetSize(1 + static_cast<int>(random() % 40), 1 + static_cast<int>(random() % 30));
        std::vector<std::uint32_t> palette(2 + random() % 6);
        std::generate(palette.begin(), palette.end(), [&] { return static_cast<std::uint32_t>(random()); });
        for (int y = 0; y < bitmap.GetHeight(); ++y)
            for (int x = 0; x < bitmap.GetWidth(); ++x) {
                const std::uint32_t colour = palette[random() % palette.size()];
                std::uint8_t* pixel = bitmap.GetScanline(y) + 3 * x;
                pixel[0] = colour & 0xFF, pixel[1] = (colour >> 8) & 0xFF, pixel[2] = (colour >> 16) & 0xFF;
            }
        const std::vector<double> variances = FloatVariances(HistogramOfLumaReference(bitmap));
        const double highest = *std::max_element(variances.begin(), variances.end());
        // The same split gives the very same double; any other must be clearly below.
        const bool nearTie = std::any_of(variances.begin(), variances.end(), [&](double v) {
            return v != highest && v > highest * (1 - 1e-9);
        });
        if (highest == 0 || nearTie)
            continue;
        const auto first = std::find(variances.begin(), variances.end(), highest);
        const int expected = static_cast<int>(first - variances.begin());
        ASSERT_EQ(OtsuThreshold(bitmap, kFallback), expected) << "picture " << picture;
        ++compared;
    }
    EXPECT_GT(compared, 200);
}
