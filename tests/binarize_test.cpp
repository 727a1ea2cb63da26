#include "imaging/binarize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "split.h"
#include "targets.h"

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

// A bitmap of one row per entry of rows, pixels given as (r, g, b).
TBitmap MakeBitmap(const std::vector<std::vector<Rgb>>& rows)
{
    TBitmap bitmap;
    bitmap.SetSize(rows.empty() ? 0 : static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            std::uint8_t* p = bitmap.GetScanline(y) + 3 * x;
            p[0] = rows[y][x].b;
            p[1] = rows[y][x].g;
            p[2] = rows[y][x].r;
        }
    return bitmap;
}

// Every colour: x + 4096 * y = (r << 16) | (g << 8) | b.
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

// Where two bitmaps of one size differ in the pixel bytes of a row.
testing::AssertionResult SamePixels(const TBitmap& actual, const TBitmap& expected)
{
    if (actual.GetWidth() != expected.GetWidth() || actual.GetHeight() != expected.GetHeight())
        return testing::AssertionFailure() << "size differs";
    const auto bytes = 3 * static_cast<std::size_t>(actual.GetWidth());
    for (int y = 0; y < actual.GetHeight(); ++y) {
        const std::uint8_t* a = actual.GetScanline(y);
        const std::uint8_t* e = expected.GetScanline(y);
        const auto diff = std::mismatch(a, a + bytes, e).first - a;
        if (static_cast<std::size_t>(diff) != bytes)
            return testing::AssertionFailure() << "pixel " << diff / 3 << "," << y << " is " << int{a[diff]}
                                               << ", not " << int{e[diff]};
    }
    return testing::AssertionSuccess();
}


} // namespace

// The exact sum over the three double weights, in a long double that holds it without rounding.
TEST(PixelLuma, ExactForEveryColour)
{
    if constexpr (LDBL_MANT_DIG < 64)
        GTEST_SKIP() << "long double has no 64-bit significand here, so it cannot hold the exact sum";
    for (unsigned r = 0; r < 256; ++r)
        for (unsigned g = 0; g < 256; ++g)
            for (unsigned b = 0; b < 256; ++b) {
                const long double sum = r * static_cast<long double>(0.299) + g * static_cast<long double>(0.587) +
                                        b * static_cast<long double>(0.114);
                ASSERT_EQ(PixelLuma(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                    static_cast<std::uint8_t>(r)),
                          static_cast<int>(sum))
                    << r << "," << g << "," << b;
            }
}

TEST(PixelLuma, KnownValues)
{
    EXPECT_EQ(PixelLuma(0, 0, 0), 0);
    EXPECT_EQ(PixelLuma(255, 255, 255), 254);
    EXPECT_EQ(PixelLuma(0, 0, 255), 76);
    EXPECT_EQ(PixelLuma(0, 255, 0), 149);
    EXPECT_EQ(PixelLuma(255, 0, 0), 29);
    EXPECT_EQ(PixelLuma(45, 10, 0), 10); // rounding each step in double would give 11
    for (int v = 1; v < 256; ++v) {
        const auto c = static_cast<std::uint8_t>(v);
        EXPECT_EQ(PixelLuma(c, c, c), v - 1) << v;
    }
    static_assert(PixelLuma(255, 255, 255) == 254);
}

TEST(PixelLuma, ThirtyTwoBitFormIsExactForEveryColour)
{
    using namespace luma32;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const int sum = kRed * r + kGreen * g + kBlue * b;
                const int c = 108 * r + 304 * g - 37 * b > 0;
                ASSERT_EQ((sum - c) / kScale, PixelLuma(static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                                        static_cast<std::uint8_t>(r)))
                    << r << "," << g << "," << b;
                // c decides only at the threshold t with 1000 (t + 1) = sum, where the blue-free tie test stands in.
                if (sum % kScale == 0) {
                    ASSERT_EQ(kTieRed * r + kTieGreen * g > kTieScale * (sum / kScale), c == 1)
                        << r << "," << g << "," << b;
                }
            }
}

struct LevelCase {
    Rgb colour;
    int threshold;
    std::uint8_t level;
};

void PrintTo(const LevelCase& c, std::ostream* out)
{
    *out << "rgb(" << int(c.colour.r) << ", " << int(c.colour.g) << ", " << int(c.colour.b) << ") at "
         << c.threshold << " -> " << int(c.level);
}

class BinarizeLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(BinarizeLevel, PixelBecomesTheExpectedLevel)
{
    const LevelCase c = GetParam();
    const auto result = BinarizeBitmap(MakeBitmap({{c.colour}}), c.threshold);
    ASSERT_EQ(result->GetWidth(), 1);
    ASSERT_EQ(result->GetHeight(), 1);
    const std::uint8_t* p = result->GetScanline(0);
    EXPECT_EQ(p[0], c.level);
    EXPECT_EQ(p[1], c.level);
    EXPECT_EQ(p[2], c.level);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, BinarizeLevel, testing::Values(
    // threshold 0: only luminance 0 is black
    LevelCase{{0, 0, 8}, 0, 0}, LevelCase{{3, 0, 0}, 0, 0}, LevelCase{{0, 1, 0}, 0, 0},
    LevelCase{{1, 1, 1}, 0, 0}, LevelCase{{0, 0, 9}, 0, 255}, LevelCase{{4, 0, 0}, 0, 255},
    LevelCase{{0, 2, 0}, 0, 255},
    // a luminance equal to the threshold is black
    LevelCase{{0, 10, 45}, 10, 0}, LevelCase{{0, 10, 46}, 10, 255},
    LevelCase{{101, 101, 101}, 100, 0}, LevelCase{{102, 102, 102}, 100, 255},
    LevelCase{{249, 249, 249}, 248, 0}, LevelCase{{250, 250, 250}, 248, 255},
    LevelCase{{255, 255, 255}, 248, 255},
    // pure black and white stay so, and are written again
    LevelCase{{0, 0, 0}, 0, 0}, LevelCase{{255, 255, 255}, 253, 255}, LevelCase{{255, 255, 255}, 254, 0},
    // 254 and above: all black; negative: all white
    LevelCase{{255, 255, 255}, 1000, 0}, LevelCase{{0, 0, 0}, -1, 255},
    LevelCase{{0, 0, 0}, INT_MIN, 255}, LevelCase{{255, 255, 255}, INT_MAX, 0}));

TEST(BinarizeBitmap, GreyTurnsWhiteExactlyTwoAboveTheThreshold)
{
    for (int t : {0, 1, 10, 100, 120, 200, 248}) {
        std::vector<Rgb> greys;
        for (int v = 0; v < 256; ++v)
            greys.push_back({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)});
        const auto result = BinarizeBitmap(MakeBitmap({greys}), t);
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(result->GetScanline(0)[3 * v], v >= t + 2 ? 255 : 0) << "grey " << v << " at " << t;
    }
}

// Widths whose rows are padded by 1, 2 and 3 bytes, one of them wide enough
// for vector steps: the source, padding included, stays as it was, and the
// result's padding is zero.
TEST(BinarizeBitmap, PaddedRowsLeaveTheSourceAloneAndThePaddingZero)
{
    for (int width : {1, 2, 3, 5, 37}) {
        TBitmap source;
        source.SetSize(width, 3);
        for (int y = 0; y < 3; ++y) {
            std::uint8_t* row = source.GetScanline(y);
            for (std::size_t i = 0; i < 3 * static_cast<std::size_t>(width); ++i)
                row[i] = static_cast<std::uint8_t>(37 * (i + 11 * static_cast<std::size_t>(y)));
            for (std::size_t i = 3 * static_cast<std::size_t>(width); i < source.GetStride(); ++i)
                row[i] = 0xA5; // padding the kernel must leave alone
        }
        const auto before = BitmapBytes(source);
        const auto result = BinarizeBitmap(source, 100);
        ASSERT_NE(result.get(), &source);
        EXPECT_EQ(BitmapBytes(source), before) << "source changed, width " << width;
        EXPECT_TRUE(SamePixels(*result, *BinarizeBitmapReference(source, 100))) << "width " << width;
        for (int y = 0; y < 3; ++y)
            for (std::size_t i = 3 * static_cast<std::size_t>(width); i < result->GetStride(); ++i)
                ASSERT_EQ(std::as_const(*result).GetScanline(y)[i], 0) << "padding, width " << width;
    }
}

// The right pane takes a copy of every result: that copy shares the pixels.
TEST(BinarizeBitmap, ACopyOfTheResultSharesItsPixels)
{
    const auto result = BinarizeBitmap(MakeBitmap({{{1, 2, 3}, {200, 200, 200}}}), 100);
    TBitmap shown;
    shown.Assign(*result);
    EXPECT_EQ(std::as_const(shown).GetScanline(0), std::as_const(*result).GetScanline(0));
}

// A page saved from the result prints at the size the scan had.
TEST(BinarizeBitmap, ResultKeepsTheSourcesResolution)
{
    const std::optional<TResolution> resolutions[] = {std::nullopt, TResolution{3780, 2835}};
    for (const auto& resolution : resolutions) {
        TBitmap source = MakeBitmap({{{1, 2, 3}, {200, 200, 200}}});
        source.SetResolution(resolution);
        EXPECT_EQ(BinarizeBitmap(source, 100)->GetResolution(), resolution);
        EXPECT_EQ(BinarizeBitmapReference(source, 100)->GetResolution(), resolution);
    }
}

TEST(BinarizeBitmap, EmptySourceGivesEmptyResult)
{
    for (auto [w, h] : {std::pair{0, 0}, {0, 4}, {4, 0}}) {
        TBitmap source;
        source.SetSize(w, h);
        const auto result = BinarizeBitmap(source, 10);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->Empty());
    }
}

// Every colour once, binarized on each target, against the reference.
class BinarizeEveryColour : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { source_ = new TBitmap(AllColours()); }
    static void TearDownTestSuite() { delete source_; }
    static const TBitmap* source_;
};

const TBitmap* BinarizeEveryColour::source_ = nullptr;

TEST_P(BinarizeEveryColour, MatchesTheReferenceOnEveryTarget)
{
    const int threshold = GetParam();
    const auto expected = BinarizeBitmapReference(*source_, threshold);
    OnEveryTargetAndSplit([&] { ASSERT_TRUE(SamePixels(*BinarizeBitmap(*source_, threshold), *expected)); });
}

INSTANTIATE_TEST_SUITE_P(Thresholds, BinarizeEveryColour,
                         testing::Values(-1, 0, 1, 10, 100, 120, 248, 253, 254, 300),
                         [](const testing::TestParamInfo<int>& threshold) {
                             return threshold.param < 0 ? "minus" + std::to_string(-threshold.param)
                                                        : std::to_string(threshold.param);
                         });

namespace {

// The widest vector the kernel is built for on x86, AVX-512's 64 bytes (Arm's
// SVE may be wider, up to 256), and the widest row it is tried on: twice
// that in pixels is at least two of the widest steps of either way of
// reading pixels (a 64-byte step takes 16 pixels on x86, 64 elsewhere) with
// the pixels after them that go one at a time.
constexpr std::size_t kWidestVector = 64;
constexpr std::size_t kWidestRow = 2 * kWidestVector;
constexpr int kRowThreshold = 120;
// Neither level the kernel writes, so any byte it skips or writes wrongly shows.
constexpr std::uint8_t kSentinel = 0x5A;

// Bytes at a boundary of the widest vector, exactly as many as asked for, so
// that the sanitizer reports a read even one byte past them.
struct AlignedDelete {
    void operator()(std::uint8_t* bytes) const { ::operator delete[](bytes, std::align_val_t{kWidestVector}); }
};
using AlignedBytes = std::unique_ptr<std::uint8_t[], AlignedDelete>;

AlignedBytes AllocateAligned(std::size_t size)
{
    return AlignedBytes(static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{kWidestVector})));
}

// The reference's result for one row of pixels.
std::vector<std::uint8_t> ReferenceRow(const std::vector<std::uint8_t>& pixels)
{
    if (pixels.empty())
        return {};
    TBitmap row;
    row.SetSize(static_cast<int>(pixels.size() / 3), 1);
    std::copy(pixels.begin(), pixels.end(), row.GetScanline(0));
    const auto result = BinarizeBitmapReference(row, kRowThreshold);
    const std::uint8_t* out = std::as_const(*result).GetScanline(0);
    return {out, out + pixels.size()};
}

// BinarizeRow on pixels placed source_offset bytes past a vector boundary,
// ending where their memory ends, into a row result_offset bytes past one
// with a vector's worth of sentinels before and after it.
testing::AssertionResult RowMatches(const std::vector<std::uint8_t>& pixels, const std::vector<std::uint8_t>& expected,
                                    std::size_t source_offset, std::size_t result_offset)
{
    const std::size_t bytes = pixels.size();
    const AlignedBytes source = AllocateAligned(source_offset + bytes);
    std::copy(pixels.begin(), pixels.end(), source.get() + source_offset);
    const std::size_t before = kWidestVector + result_offset;
    const AlignedBytes result = AllocateAligned(before + bytes + kWidestVector);
    std::fill_n(result.get(), before + bytes + kWidestVector, kSentinel);
    std::uint8_t* row = result.get() + before;
    BinarizeRow(source.get() + source_offset, row, bytes / 3, kRowThreshold);

    const auto untouched = [](std::uint8_t byte) { return byte == kSentinel; };
    if (!std::equal(pixels.begin(), pixels.end(), source.get() + source_offset))
        return testing::AssertionFailure() << "the source changed";
    if (!std::all_of(result.get(), row, untouched))
        return testing::AssertionFailure() << "a byte before the row was written";
    if (!std::all_of(row + bytes, row + bytes + kWidestVector, untouched))
        return testing::AssertionFailure() << "a byte after the row was written";
    const auto diff = static_cast<std::size_t>(std::mismatch(row, row + bytes, expected.begin()).first - row);
    if (diff != bytes)
        return testing::AssertionFailure() << "byte " << diff << " (pixel " << diff / 3 << ") is " << int{row[diff]}
                                           << ", not " << int{expected[diff]};
    return testing::AssertionSuccess();
}

// Source and result offsets from a vector boundary: each one alone, both
// the same, and the two moving in opposite directions.
std::vector<std::pair<std::size_t, std::size_t>> Offsets()
{
    std::vector<std::pair<std::size_t, std::size_t>> offsets;
    for (std::size_t o = 0; o < kWidestVector; ++o)
        offsets.insert(offsets.end(), {{o, 0}, {0, o}, {o, o}, {o, kWidestVector - 1 - o}});
    return offsets;
}

} // namespace

// Raw rows as the kernel meets them in a bitmap, at every width its steps
// and tails can take and at any alignment.
TEST(BinarizeRow, EveryWidthAndMisalignmentMatchesTheReferenceOnEveryTarget)
{
    std::mt19937 random(7);
    const auto offsets = Offsets();
    for (std::size_t width = 0; width <= kWidestRow; ++width) {
        std::vector<std::uint8_t> pixels(3 * width);
        std::generate(pixels.begin(), pixels.end(), [&] { return static_cast<std::uint8_t>(random()); });
        const auto expected = ReferenceRow(pixels);
        OnEveryTarget([&] {
            for (const auto& [source_offset, result_offset] : offsets)
                ASSERT_TRUE(RowMatches(pixels, expected, source_offset, result_offset))
                    << "width " << width << ", source at " << source_offset << ", result at " << result_offset;
        });
        if (HasFatalFailure())
            return;
    }
}
