// The luminance histogram, compiled once for each instruction set Highway
// knows on this architecture; the best one the machine runs is picked at run
// time. Vectors work out the luminances, and plain code counts them.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/histogram.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "core/bitmap.h"
#include "imaging/binarize.h"
#include "imaging/otsu.h"
#include "core/pool.h"

HWY_BEFORE_NAMESPACE();
namespace imaging::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Four histograms counted in turn and added up at the end: a run of pixels
// of one luminance then does not wait on its own last increment.
struct Counts {
    std::array<std::array<std::uint64_t, 256>, 4> of{};

    void AddTo(LumaHistogram& histogram) const
    {
        for (std::size_t luma = 0; luma < histogram.size(); ++luma)
            histogram[luma] += of[0][luma] + of[1][luma] + of[2][luma] + of[3][luma];
    }
};

#include "imaging/pixels-inl.h"

#if HWY_TARGET == HWY_SCALAR

void CountRow(const std::uint8_t* HWY_RESTRICT row, std::size_t width, Counts& counts)
{
    for (std::size_t x = 0; x < width; ++x)
        ++counts.of[x & 3][PixelLuma(row[3 * x], row[3 * x + 1], row[3 * x + 2])];
}

#else

// The integer form of PixelLuma (binarize.h), (s - c) / 1000 with c = 1
// where carry > 0, as (s - c) / 8 / 125: the quotient by 8 is below 2^15, and
// the one by 125 a 16-bit multiply-high by 2^22 / 125 rounded up, which is
// exact for every dividend below 59,000.
template <class V32>
HWY_INLINE V32 LumaFromSums(V32 sum, V32 carry)
{
    const hn::DFromV<V32> d32;
    const hn::Repartition<std::uint16_t, decltype(d32)> d16;
    const auto exact = hn::Add(sum, hn::VecFromMask(d32, hn::Gt(carry, hn::Zero(d32))));
    // High halves are zero, and stay so through the multiply.
    const auto eighths = hn::BitCast(d16, hn::ShiftRight<3>(exact));
    return hn::ShiftRight<6>(hn::BitCast(d32, hn::MulHigh(eighths, hn::Set(d16, 33555))));
}

// On x86, PixelsPerStep and kSlack are those of the block-wise steps of
// pixels-inl.h.
#if HWY_ARCH_X86

// The luminances of the pixels at source, one a 32-bit lane.
template <class D8>
HWY_INLINE auto LumaStep(D8 d8, const std::uint8_t* HWY_RESTRICT source)
{
    const hn::Repartition<std::int16_t, D8> d16;
    hn::Vec<decltype(d16)> rg, b;
    SplitBlocks(d8, LoadBlocks(d8, source), rg, b);
    using namespace luma32;
    return LumaFromSums(WeightedSum(rg, b, kRed, kGreen, kBlue),
                        WeightedSum(rg, b, kCarryRed, kCarryGreen, -kCarryBlue));
}

#else

// Architectures whose interleaved loads are cheap take a quarter vector of
// pixels and widen each channel to 32 bits.
template <class D8>
std::size_t PixelsPerStep(D8 d8)
{
    return hn::Lanes(d8) / 4;
}
constexpr std::size_t kSlack = 0;

template <class D8>
HWY_INLINE auto LumaStep(D8, const std::uint8_t* HWY_RESTRICT source)
{
    const hn::Repartition<std::int32_t, D8> d32;
    const hn::Rebind<std::uint8_t, decltype(d32)> dq;
    hn::Vec<decltype(dq)> blue8, green8, red8;
    hn::LoadInterleaved3(dq, source, blue8, green8, red8);
    const auto blue = hn::PromoteTo(d32, blue8), green = hn::PromoteTo(d32, green8), red = hn::PromoteTo(d32, red8);
    const auto times = [&](auto channel, int weight) { return hn::Mul(channel, hn::Set(d32, weight)); };
    using namespace luma32;
    const auto sum = hn::Add(hn::Add(times(red, kRed), times(green, kGreen)), times(blue, kBlue));
    const auto carry = hn::Sub(hn::Add(times(red, kCarryRed), times(green, kCarryGreen)), times(blue, kCarryBlue));
    return LumaFromSums(sum, carry);
}

#endif // HWY_ARCH_X86

// The lumas of a run of pixels are worked out before they are counted:
// counting each vector's lanes straight after storing them waits on the store.
constexpr std::size_t kRun = 256;

// count is a multiple of 4, as every vector of 32-bit lanes is.
void CountLumas(const std::int32_t* HWY_RESTRICT lumas, std::size_t count, Counts& counts)
{
    assert(count % 4 == 0);
    for (std::size_t i = 0; i < count; i += 4) {
        ++counts.of[0][static_cast<std::uint32_t>(lumas[i])];
        ++counts.of[1][static_cast<std::uint32_t>(lumas[i + 1])];
        ++counts.of[2][static_cast<std::uint32_t>(lumas[i + 2])];
        ++counts.of[3][static_cast<std::uint32_t>(lumas[i + 3])];
    }
}

void CountRow(const std::uint8_t* HWY_RESTRICT row, std::size_t width, Counts& counts)
{
    const hn::ScalableTag<std::uint8_t> d8;
    const hn::Repartition<std::int32_t, decltype(d8)> d32;
    const std::size_t step = PixelsPerStep(d8);
    // The last pixels whose bytes a step would read past the row go one at a time.
    constexpr std::size_t kPixelsAlone = (kSlack + 2) / 3;
    HWY_ALIGN std::int32_t lumas[kRun + hn::MaxLanes(d32)];
    std::size_t x = 0;
    while (x + step + kPixelsAlone <= width) {
        std::size_t run = 0;
        for (; run < kRun && x + step + kPixelsAlone <= width; run += step, x += step)
            hn::Store(LumaStep(d8, row + 3 * x), d32, lumas + run);
        CountLumas(lumas, run, counts);
    }
    for (; x < width; ++x)
        ++counts.of[x & 3][PixelLuma(row[3 * x], row[3 * x + 1], row[3 * x + 2])];
}

#endif // HWY_TARGET == HWY_SCALAR

void AddRowToHistogram(const std::uint8_t* HWY_RESTRICT row, std::size_t width, LumaHistogram& histogram)
{
    Counts counts;
    CountRow(row, width, counts);
    counts.AddTo(histogram);
}

void AddRowsToHistogram(const TBitmap& picture, int first, int last, LumaHistogram& histogram)
{
    Counts counts;
    const auto width = static_cast<std::size_t>(picture.GetWidth());
    for (int y = first; y < last; ++y)
        CountRow(picture.GetScanline(y), width, counts);
    counts.AddTo(histogram);
}

} // namespace imaging::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace imaging {
HWY_EXPORT(AddRowToHistogram);
HWY_EXPORT(AddRowsToHistogram);
} // namespace imaging

void AddRowToHistogram(const std::uint8_t* row, std::size_t width, LumaHistogram& histogram)
{
    using namespace imaging;
    HWY_DYNAMIC_DISPATCH(AddRowToHistogram)(row, width, histogram);
}

LumaHistogram HistogramOfLuma(const TBitmap& picture)
{
    using namespace imaging;
    LumaHistogram histogram{};
    if (picture.Empty())
        return histogram;
    // Each range counts on its own; the sums are the same in any order.
    std::mutex mutex;
    ForEachRowRange(picture.GetWidth(), picture.GetHeight(), [&](int first, int last) {
        LumaHistogram part{};
        HWY_DYNAMIC_DISPATCH(AddRowsToHistogram)(picture, first, last, part);
        const std::lock_guard lock(mutex);
        for (std::size_t luma = 0; luma < histogram.size(); ++luma)
            histogram[luma] += part[luma];
    });
    return histogram;
}
#endif // HWY_ONCE
