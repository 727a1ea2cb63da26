#include "imaging/localthreshold.h"

#include <gtest/gtest.h>

// GCC takes the limbs of Boost's rationals for uninitialized where it inlines
// their arithmetic at -O3; they are not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/binarize.h"
#include "imaging/localthreshold_rows.h"
#include "split.h"
#include "targets.h"

namespace {

using boost::multiprecision::cpp_rational;

// A picture of width x height pixels whose colour at (x, y) is colour(x, y) as (r, g, b).
struct Rgb {
    std::uint8_t r, g, b;
};

TBitmap Picture(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            std::uint8_t* p = bitmap.GetScanline(y) + 3 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    return bitmap;
}

Rgb Grey(int v)
{
    const auto level = static_cast<std::uint8_t>(v);
    return {level, level, level};
}

std::vector<int> LumaOf(const TBitmap& picture)
{
    std::vector<int> luma;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            const std::uint8_t* p = picture.GetScanline(y) + 3 * x;
            luma.push_back(PixelLuma(p[0], p[1], p[2]));
        }
    return luma;
}

// The plain form of each method: every window summed pixel by pixel, the
// levels kept as fractions, and the square roots compared squared.
class Reference {
public:
    Reference(const TBitmap& picture, int window)
        : width_(picture.GetWidth()), height_(picture.GetHeight()), radius_(std::max(window, 1) / 2),
          luma_(LumaOf(picture))
    {
    }

    std::vector<bool> Sauvola(int k) const
    {
        return Each([&](int luma, const Stats& w) {
            const cpp_rational kk(k, 1000);
            const cpp_rational excess = luma - w.mean * (1 - kk); // against mean k s / 128
            const cpp_rational factor = w.mean * kk / 128;
            return excess > 0 && excess * excess > factor * factor * w.variance;
        });
    }

    std::vector<bool> Wolf(int k) const
    {
        int least = 255;
        cpp_rational widest = 0; // the largest variance
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                least = std::min(least, luma_[Index(x, y)]);
                widest = std::max(widest, StatsAt(x, y).variance);
            }
        return Each([&](int luma, const Stats& w) {
            const cpp_rational kk(k, 1000);
            const cpp_rational excess = luma - (1 - kk) * w.mean - kk * least;
            if (widest == 0)
                return excess > 0;
            const cpp_rational factor = kk * (w.mean - least); // times s / S
            return excess > 0 && excess * excess * widest > factor * factor * w.variance;
        });
    }

    std::vector<bool> Bradley(int t) const
    {
        return Each([&](int luma, const Stats& w) { return luma * w.n * 100 > w.sum * (100 - t); });
    }

private:
    struct Stats {
        std::int64_t n, sum;
        cpp_rational mean, variance;
    };

    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

    Stats StatsAt(int x, int y) const
    {
        std::int64_t n = 0, sum = 0, squares = 0;
        for (int v = std::max(y - radius_, 0); v <= std::min(y + radius_, height_ - 1); ++v)
            for (int u = std::max(x - radius_, 0); u <= std::min(x + radius_, width_ - 1); ++u) {
                const int l = luma_[Index(u, v)];
                ++n;
                sum += l;
                squares += l * l;
            }
        const cpp_rational mean(sum, n);
        return {n, sum, mean, cpp_rational(squares, n) - mean * mean};
    }

    template <class White>
    std::vector<bool> Each(White white) const
    {
        std::vector<bool> result;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                result.push_back(white(luma_[Index(x, y)], StatsAt(x, y)));
        return result;
    }

    int width_, height_, radius_;
    std::vector<int> luma_;
};

// Where the result differs from the expected levels, or is not pure black and white.
testing::AssertionResult Matches(const TBitmap& result, const std::vector<bool>& expected)
{
    for (int y = 0; y < result.GetHeight(); ++y)
        for (int x = 0; x < result.GetWidth(); ++x) {
            const std::uint8_t* p = result.GetScanline(y) + 3 * x;
            const std::uint8_t level = expected[static_cast<std::size_t>(y) * result.GetWidth() + x] ? 255 : 0;
            if (p[0] != level || p[1] != level || p[2] != level)
                return testing::AssertionFailure() << "pixel " << x << "," << y << " is " << int{p[0]} << ","
                                                   << int{p[1]} << "," << int{p[2]} << ", not " << int{level};
        }
    return testing::AssertionSuccess();
}

struct PictureCase {
    std::string name;
    TBitmap picture;
};

std::vector<PictureCase> Pictures()
{
    std::mt19937 random(29);
    const auto noise = [&random](int, int) {
        return Rgb{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                   static_cast<std::uint8_t>(random())};
    };
    std::vector<PictureCase> pictures;
    pictures.push_back({"one pixel", Picture(1, 1, [](int, int) { return Grey(90); })});
    pictures.push_back({"a row of noise", Picture(37, 1, noise)});
    pictures.push_back({"a column of noise", Picture(1, 23, noise)});
    pictures.push_back({"noise", Picture(41, 13, noise)});
    // Dark strokes on paper that darkens to the right, as a page under uneven light.
    pictures.push_back({"strokes on a shadow", Picture(45, 17, [](int x, int y) {
                            const bool stroke = (x % 9 == 3) || (y % 7 == 2 && x % 13 < 6);
                            return Grey(std::max(0, 230 - 3 * x - (stroke ? 120 : 0)));
                        })});
    // Luminances at both ends of the range, where the sums are largest and least.
    pictures.push_back({"black and white checks", Picture(19, 11, [](int x, int y) {
                            return Grey((x / 2 + y / 3) % 2 ? 255 : 0);
                        })});
    return pictures;
}

const int kWindows[] = {1, 2, 3, 7, 15, 101};

// Runs the method on every target and split, and checks it and the plain form against expected.
void CheckEverywhere(const TBitmap& picture, const LocalThreshold& settings, const std::vector<bool>& expected)
{
    ASSERT_TRUE(Matches(*BinarizeLocalReference(picture, settings), expected)) << "the plain form";
    OnEveryTargetAndSplit([&] { ASSERT_TRUE(Matches(*BinarizeLocal(picture, settings), expected)); });
}

// Where two results differ.
testing::AssertionResult SameLevels(const TBitmap& actual, const TBitmap& expected)
{
    if (BitmapBytes(actual) == BitmapBytes(expected))
        return testing::AssertionSuccess();
    for (int y = 0; y < actual.GetHeight(); ++y)
        for (int x = 0; x < actual.GetWidth(); ++x)
            if (actual.GetScanline(y)[3 * x] != expected.GetScanline(y)[3 * x])
                return testing::AssertionFailure() << "pixel " << x << "," << y << " differs";
    return testing::AssertionFailure() << "the padding differs";
}

// Uneven light, strokes and noise, as a page.
TBitmap Page(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    return Picture(width, height, [&](int x, int y) {
        const bool ink = (x * 5 + y * 3) % 17 < 4 && y % 9 < 6;
        const int light = 220 - 100 * (x + y) / (width + height);
        const int v = std::clamp((ink ? light - 110 : light) + static_cast<int>(random() % 21) - 10, 0, 255);
        return Rgb{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v * 7 / 8)};
    });
}

} // namespace

TEST(BinarizeLocal, SauvolaMatchesTheExactReference)
{
    for (const auto& [name, picture] : Pictures())
        for (const int window : kWindows)
            for (const int k : {0, 200, 340, 1000}) {
                SCOPED_TRACE(name + ", window " + std::to_string(window) + ", k " + std::to_string(k));
                CheckEverywhere(picture, {LocalMethod::Sauvola, window, k, 15}, Reference(picture, window).Sauvola(k));
            }
}

TEST(BinarizeLocal, WolfMatchesTheExactReference)
{
    for (const auto& [name, picture] : Pictures())
        for (const int window : kWindows)
            for (const int k : {0, 500, 1000}) {
                SCOPED_TRACE(name + ", window " + std::to_string(window) + ", k " + std::to_string(k));
                CheckEverywhere(picture, {LocalMethod::Wolf, window, k, 15}, Reference(picture, window).Wolf(k));
            }
}

TEST(BinarizeLocal, BradleyMatchesTheExactReference)
{
    for (const auto& [name, picture] : Pictures())
        for (const int window : kWindows)
            for (const int t : {0, 15, 100}) {
                SCOPED_TRACE(name + ", window " + std::to_string(window) + ", t " + std::to_string(t));
                CheckEverywhere(picture, {LocalMethod::Bradley, window, 340, t},
                                Reference(picture, window).Bradley(t));
            }
}

// Where every window is flat, s = 0: Sauvola's level is m (1 - k), Wolf's
// (1 - k) m + k M with M = m, and Bradley's m (100 - t) / 100.
TEST(BinarizeLocal, FlatPicturesFollowTheMeanAlone)
{
    struct Case {
        LocalThreshold settings;
        int grey; // luminance grey - 1
        bool white;
    };
    const Case cases[] = {
        {{LocalMethod::Sauvola, 31, 0, 15}, 101, false},     // L = m is not above it
        {{LocalMethod::Sauvola, 31, 1, 15}, 101, true},      // the least k lowers the level below L
        {{LocalMethod::Sauvola, 31, 1000, 15}, 1, false},    // level 0, L 0
        {{LocalMethod::Sauvola, 31, 1000, 15}, 2, true},     // level 0, L 1
        {{LocalMethod::Wolf, 31, 500, 15}, 101, false},      // level = m = M
        {{LocalMethod::Wolf, 31, 0, 15}, 200, false},
        {{LocalMethod::Bradley, 31, 340, 0}, 101, false},    // L n 100 = sum 100
        {{LocalMethod::Bradley, 31, 340, 1}, 101, true},
        {{LocalMethod::Bradley, 31, 340, 100}, 1, false},    // L 0 is never above 0
        {{LocalMethod::Bradley, 31, 340, 100}, 2, true},
    };
    // Small windows, and windows whose sums of squares pass 2^32.
    for (const auto& [width, height, window] : {std::tuple{23, 9, 31}, {300, 240, 1001}})
        for (Case c : cases) {
            c.settings.window = window;
            const TBitmap flat = Picture(width, height, [&](int, int) { return Grey(c.grey); });
            SCOPED_TRACE("window " + std::to_string(window) + ", grey " + std::to_string(c.grey) + ", k " +
                         std::to_string(c.settings.kThousandths) + ", t " + std::to_string(c.settings.percent));
            CheckEverywhere(flat, c.settings, std::vector<bool>(static_cast<std::size_t>(width) * height, c.white));
        }
}

TEST(BinarizeLocal, SettingsOutOfRangeAreClamped)
{
    const TBitmap picture = Pictures()[4].picture;
    const Reference reference(picture, 1);
    EXPECT_TRUE(Matches(*BinarizeLocal(picture, {LocalMethod::Sauvola, -5, 2000, 15}), reference.Sauvola(1000)));
    EXPECT_TRUE(Matches(*BinarizeLocal(picture, {LocalMethod::Bradley, 0, 340, -3}), reference.Bradley(0)));
}

// A page saved from the result prints at the size the scan had, whichever
// form decides it (windows past the vectors' sums take the plain one).
TEST(BinarizeLocal, ResultKeepsTheSourcesResolution)
{
    TBitmap picture = Pictures()[4].picture;
    picture.SetResolution(TResolution{11811, 11811});
    for (const LocalMethod method : {LocalMethod::Sauvola, LocalMethod::Wolf, LocalMethod::Bradley})
        for (const int window : {3, 100001}) {
            LocalThreshold settings = LocalDefaults(method, picture.GetWidth());
            settings.window = window;
            EXPECT_EQ(BinarizeLocal(picture, settings)->GetResolution(), picture.GetResolution()) << window;
            EXPECT_EQ(BinarizeLocalReference(picture, settings)->GetResolution(), picture.GetResolution());
        }
}

TEST(BinarizeLocal, EmptySourceGivesEmptyResult)
{
    for (const LocalMethod method : {LocalMethod::Sauvola, LocalMethod::Wolf, LocalMethod::Bradley}) {
        TBitmap source;
        source.SetSize(0, 3);
        const auto result = BinarizeLocal(source, LocalDefaults(method, 0));
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->Empty());
    }
}

// Rows of every width the vector steps and their tails can take, and a
// picture big enough for bands of rows on several threads and windows too
// big for the vectors' 32-bit sums, against the plain form.
TEST(BinarizeLocal, MatchesThePlainFormAtEveryWidthOnEveryTarget)
{
    std::vector<std::pair<TBitmap, int>> cases;
    for (int width = 1; width <= 70; ++width)
        for (const int window : {1, 5, 31, 65})
            cases.emplace_back(Page(width, 4, static_cast<unsigned>(width)), window);
    for (const int window : {3, 31, 101, 301, 1001})
        cases.emplace_back(Page(320, 270, 5), window);
    for (const auto& [picture, window] : cases)
        for (const LocalMethod method : {LocalMethod::Sauvola, LocalMethod::Wolf, LocalMethod::Bradley}) {
            LocalThreshold settings = LocalDefaults(method, picture.GetWidth());
            settings.window = window;
            SCOPED_TRACE(std::to_string(picture.GetWidth()) + " wide, window " + std::to_string(window) + ", method " +
                         std::to_string(static_cast<int>(method)));
            const auto expected = BinarizeLocalReference(picture, settings);
            OnEveryTargetAndSplit([&] { ASSERT_TRUE(SameLevels(*BinarizeLocal(picture, settings), *expected)); });
            if (HasFatalFailure())
                return;
        }
}

// Pictures whose pixels sit at, just above and just below Bradley's level,
// where the bounds of a block of columns cannot decide them: flat ones
// (with t = 0 every pixel is exactly at its level) and stripes and noise
// of a luminance and the next. Windows from just below the radius where
// the blocks take over to wider than the picture, on rows of every tail.
TEST(BinarizeLocal, BradleyAtAndBesideItsLevel)
{
    std::mt19937 random(43);
    const std::function<Rgb(int, int)> shapes[] = {
        [](int, int) { return Grey(120); },
        [](int x, int y) { return Grey(120 + (x + y) % 2); },
        [](int x, int) { return Grey(x % 5 == 0 ? 119 : 120); },
        [&random](int, int) { return Grey(200 + static_cast<int>(random() % 3)); },
    };
    for (const auto& shape : shapes)
        for (const int width : {63, 64, 65, 71, 129, 200})
            for (const int window : {63, 65, 67, 81, 401})
                for (const int t : {0, 1, 15}) {
                    const TBitmap picture = Picture(width, 5, shape);
                    const LocalThreshold settings{LocalMethod::Bradley, window, 340, t};
                    SCOPED_TRACE(std::to_string(width) + " wide, window " + std::to_string(window) + ", t " +
                                 std::to_string(t));
                    const auto expected = BinarizeLocalReference(picture, settings);
                    OnEveryTargetAndSplit([&] { ASSERT_TRUE(SameLevels(*BinarizeLocal(picture, settings), *expected)); });
                    if (HasFatalFailure())
                        return;
                }
}

// Every colour once, in rows cut so that each ends exactly where its
// memory does, on every target.
TEST(LocalRows, LumaOfEveryColourOnEveryTarget)
{
    constexpr std::size_t kRow = 4093; // odd, so the rows end at every tail in turn
    std::vector<std::uint8_t> colours(3 * (std::size_t{1} << 24));
    for (std::size_t c = 0; c < colours.size() / 3; ++c) {
        colours[3 * c] = static_cast<std::uint8_t>(c);
        colours[3 * c + 1] = static_cast<std::uint8_t>(c >> 8);
        colours[3 * c + 2] = static_cast<std::uint8_t>(c >> 16);
    }
    std::vector<std::uint8_t> expected(colours.size() / 3);
    for (std::size_t c = 0; c < expected.size(); ++c)
        expected[c] = static_cast<std::uint8_t>(PixelLuma(colours[3 * c], colours[3 * c + 1], colours[3 * c + 2]));
    OnEveryTarget([&] {
        for (std::size_t first = 0; first < expected.size(); first += kRow) {
            const std::size_t width = std::min(kRow - first % 61, expected.size() - first);
            const std::vector<std::uint8_t> row(colours.begin() + 3 * first, colours.begin() + 3 * (first + width));
            std::vector<std::uint8_t> luma(width);
            localrows::Luma(row.data(), luma.data(), width);
            ASSERT_TRUE(std::equal(luma.begin(), luma.end(), expected.begin() + first)) << "row at " << first;
        }
    });
}

// A row of windows of side x side pixels, each of almost no spread beside
// its mean and with a luminance within a level or so of its threshold.
struct NearLevels {
    std::vector<std::uint32_t> columns, sumPrefix, squarePrefix;
    std::vector<std::uint8_t> luma;
    std::vector<localexact::Window> windows;

    NearLevels(std::uint32_t side, int k, std::size_t width, std::mt19937& random)
        : columns(width, side), sumPrefix(width + side), squarePrefix(width + side), luma(width)
    {
        const std::int64_t n = std::int64_t{side} * side;
        for (std::size_t x = 0; x < width; ++x) {
            const std::int64_t sum = random() % (254 * n + 1);
            const std::int64_t squares = (sum * sum + n - 1) / n + random() % 8;
            const double mean = static_cast<double>(sum) / n;
            const double deviation = std::sqrt(std::max(static_cast<double>(squares) / n - mean * mean, 0.0));
            const int level = static_cast<int>(mean * (1 + k / 1000.0 * (deviation / 128 - 1)));
            luma[x] = static_cast<std::uint8_t>(std::clamp(level + static_cast<int>(random() % 3) - 1, 0, 254));
            windows.push_back({n, sum, squares});
            sumPrefix[x + side] = sumPrefix[x] + static_cast<std::uint32_t>(sum);
            squarePrefix[x + side] = squarePrefix[x] + static_cast<std::uint32_t>(squares);
        }
    }

    localrows::RowWindows Row() const
    {
        return {luma.data(), sumPrefix.data(), squarePrefix.data(), nullptr, columns.data(),
                columns[0],  columns[0],       luma.size()};
    }
};

// Where a vector's quick test cannot tell and hands its pixels on: rows
// of every tail width, on every target, against the exact test of each pixel.
TEST(LocalRows, SauvolaNearItsLevelOnEveryTarget)
{
    std::mt19937 random(31);
    for (const std::uint32_t side : {31u, 91u})
        for (const int k : {1, 340, 1000})
            for (std::size_t width = 1; width <= 70; ++width) {
                const NearLevels near(side, k, width, random);
                OnEveryTarget([&] {
                    std::vector<std::uint8_t> bits((width + 7) / 8);
                    localrows::SauvolaLevels(near.Row(), k, bits.data());
                    for (std::size_t x = 0; x < width; ++x) {
                        const bool white = localexact::SauvolaWhite(near.luma[x], near.windows[x], k);
                        ASSERT_EQ((bits[x / 8] >> (x % 8)) & 1, white)
                            << "side " << side << ", k " << k << ", width " << width << ", pixel " << x;
                    }
                });
            }
}

TEST(LocalDefaults, EachMethodsOwn)
{
    const LocalThreshold sauvola = LocalDefaults(LocalMethod::Sauvola, 6000);
    EXPECT_EQ(sauvola.window, 31);
    EXPECT_EQ(sauvola.kThousandths, 340);
    const LocalThreshold wolf = LocalDefaults(LocalMethod::Wolf, 6000);
    EXPECT_EQ(wolf.window, 31);
    EXPECT_EQ(wolf.kThousandths, 500);
    EXPECT_EQ(LocalDefaults(LocalMethod::Bradley, 6000).window, 751);
    EXPECT_EQ(LocalDefaults(LocalMethod::Bradley, 6000).percent, 15);
    EXPECT_EQ(LocalDefaults(LocalMethod::Bradley, 5992).window, 749);
    EXPECT_EQ(LocalDefaults(LocalMethod::Bradley, 3).window, 1);
}

#pragma GCC diagnostic pop
