// The threshold kernel, compiled once for each instruction set Highway knows
// on this architecture; the best one the machine runs is picked at run time.
// Every result row is written straight from the source row, in one pass.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/binarize.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/exception.h"
#include "core/translate.h"
#include "imaging/binarize.h"
#include "core/pool.h"

HWY_BEFORE_NAMESPACE();
namespace imaging::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The two bounds of the luminance test at one threshold: white where
// s - c >= level, with c = 1 where 187 r + 451 g > tie.
struct Limits {
    std::int32_t level;
    std::int32_t tie;
};

Limits LimitsFor(int threshold)
{
    // Below -1 every pixel is white and from 254 on every pixel black, as at those two.
    const std::int32_t levels = std::clamp(threshold, -1, 254) + 1;
    return {luma32::kScale * levels, luma32::kTieScale * levels};
}

#include "imaging/pixels-inl.h"

// One pixel with the same integer test, for the few pixels at the end of a
// row that a vector would overrun.
inline void BinarizePixel(const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT result, Limits limits)
{
    const std::int32_t sum = luma32::kRed * source[2] + luma32::kGreen * source[1] + luma32::kBlue * source[0];
    const std::int32_t c = luma32::kTieRed * source[2] + luma32::kTieGreen * source[1] > limits.tie;
    std::memset(result, sum - c >= limits.level ? 255 : 0, 3);
}

// Highway's one-lane vectors cannot be split into the pixel pairs below, so
// the portable build goes one pixel at a time. So does every build for a
// big-endian machine other than x86 (which is always little-endian): the
// vector path there splits the pixels of a 16-bit lane by taking the lower
// byte as the first pixel, which is only so in little-endian lane order.
#if HWY_TARGET == HWY_SCALAR || \
    (!HWY_ARCH_X86 && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)

void BinarizeRow(const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT result, std::size_t width,
                 int threshold)
{
    const Limits limits = LimitsFor(threshold);
    for (std::size_t x = 0; x < width; ++x)
        BinarizePixel(source + 3 * x, result + 3 * x, limits);
}

#else

// All ones in each 32-bit lane whose pixel is white. Each lane of rg holds
// one pixel's red (low half) and green (high half), each lane of b its blue
// (low half, high half zero).
template <class V16>
HWY_INLINE auto WhiteIn32(V16 rg, V16 b, std::int32_t level_limit, std::int32_t tie_limit)
{
    const hn::DFromV<V16> d16;
    const hn::RepartitionToWide<decltype(d16)> d32;
    const auto sum = WeightedSum(rg, b, luma32::kRed, luma32::kGreen, luma32::kBlue);
    const auto tie = WeightedSum(rg, luma32::kTieRed, luma32::kTieGreen);
    // White when sum - c >= level_limit, with c = 1 (all ones, -1) where the tie goes to black.
    const auto minus_c = hn::VecFromMask(d32, hn::Gt(tie, hn::Set(d32, tie_limit)));
    return hn::VecFromMask(d32, hn::Gt(hn::Add(sum, minus_c), hn::Set(d32, level_limit - 1)));
}

// Each way of reading pixels gives PixelsPerStep, the pixels one
// BinarizeStep binarizes, and kSlack, the bytes past them it reads and
// writes: on x86 the block-wise one of pixels-inl.h, elsewhere the one below.
#if HWY_ARCH_X86

// Block b of the vector to the 16 bytes at 12 b, in rising order, so that
// the last 4 bytes of each block are overwritten by the next.
template <class D8>
HWY_INLINE void StoreBlocks(hn::Vec<D8> pixels, D8 d8, std::uint8_t* HWY_RESTRICT result)
{
    if constexpr (hn::MaxLanes(D8()) == 16) {
        hn::StoreU(pixels, d8, result);
    } else {
        const hn::Half<D8> dh;
        StoreBlocks(hn::LowerHalf(dh, pixels), dh, result);
        StoreBlocks(hn::UpperHalf(dh, pixels), dh, result + 3 * PixelsPerStep(dh));
    }
}

// Binarizes four pixels a block: reads and writes 4 bytes past them.
template <class D8>
HWY_INLINE void BinarizeStep(D8 d8, const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT result,
                             std::int32_t level_limit, std::int32_t tie_limit)
{
    // Each white lane spread over the three bytes of its pixel.
    alignas(16) static constexpr std::uint8_t kSpread[16] = {0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, 12, 12, 12, 12};
    const hn::Repartition<std::int16_t, D8> d16;
    hn::Vec<decltype(d16)> rg, b;
    SplitBlocks(d8, LoadBlocks(d8, source), rg, b);
    const auto white = WhiteIn32(rg, b, level_limit, tie_limit);
    StoreBlocks(hn::TableLookupBytes(hn::BitCast(d8, white), hn::LoadDup128(d8, kSpread)), d8, result);
}

#else

// All ones in each 16-bit lane whose pixel is white; one pixel a lane, each
// channel below 256. Pixels of even and odd lanes are paired up separately.
template <class V16>
HWY_INLINE V16 WhiteIn16(V16 red, V16 green, V16 blue, std::int32_t level_limit, std::int32_t tie_limit)
{
    const hn::DFromV<V16> du16;
    const hn::RepartitionToWide<decltype(du16)> du32;
    const hn::RebindToSigned<decltype(du16)> di16;
    const auto red32 = hn::BitCast(du32, red);
    const auto blue32 = hn::BitCast(du32, blue);
    const auto even_rg = hn::OddEven(hn::BitCast(du16, hn::ShiftLeft<16>(hn::BitCast(du32, green))), red);
    const auto odd_rg = hn::OddEven(green, hn::BitCast(du16, hn::ShiftRight<16>(red32)));
    const auto even_b = hn::And(blue32, hn::Set(du32, 0xFFFF));
    const auto odd_b = hn::ShiftRight<16>(blue32);
    const auto even = WhiteIn32(hn::BitCast(di16, even_rg), hn::BitCast(di16, even_b), level_limit, tie_limit);
    const auto odd = WhiteIn32(hn::BitCast(di16, odd_rg), hn::BitCast(di16, odd_b), level_limit, tie_limit);
    return hn::OddEven(hn::BitCast(du16, odd), hn::BitCast(du16, even));
}

template <class D8>
std::size_t PixelsPerStep(D8 d8)
{
    return hn::Lanes(d8);
}
constexpr std::size_t kSlack = 0;

// Binarizes one vector's worth of pixels, split into three channels, for
// architectures whose shuffles need not keep to 16-byte blocks.
template <class D8>
HWY_INLINE void BinarizeStep(D8 d8, const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT result,
                             std::int32_t level_limit, std::int32_t tie_limit)
{
    // A big-endian compiler that does not say so in __BYTE_ORDER__ would get here.
    static_assert(std::endian::native == std::endian::little, "the pixels of a lane are split little-endian");
    const hn::Repartition<std::uint16_t, D8> d16;
    hn::Vec<D8> blue, green, red;
    hn::LoadInterleaved3(d8, source, blue, green, red);
    // Two pixels a 16-bit lane: split them into even and odd pixels.
    const auto low = hn::Set(d16, 0x00FF);
    const auto even_of = [&](auto channel) { return hn::And(hn::BitCast(d16, channel), low); };
    const auto odd_of = [&](auto channel) { return hn::ShiftRight<8>(hn::BitCast(d16, channel)); };
    const auto even = WhiteIn16(even_of(red), even_of(green), even_of(blue), level_limit, tie_limit);
    const auto odd = WhiteIn16(odd_of(red), odd_of(green), odd_of(blue), level_limit, tie_limit);
    const auto white = hn::OddEven(hn::BitCast(d8, odd), hn::BitCast(d8, even));
    hn::StoreInterleaved3(white, white, white, d8, result);
}

#endif // HWY_ARCH_X86

void BinarizeRow(const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT result, std::size_t width,
                 int threshold)
{
    const hn::ScalableTag<std::uint8_t> d8;
    const std::size_t step = PixelsPerStep(d8);
    const Limits limits = LimitsFor(threshold);
    // The last pixels whose bytes a step would overrun go one at a time.
    constexpr std::size_t kPixelsAlone = (kSlack + 2) / 3;
    std::size_t x = 0;
    if (width >= step + kPixelsAlone) {
        for (; x + step + kPixelsAlone <= width; x += step)
            BinarizeStep(d8, source + 3 * x, result + 3 * x, limits.level, limits.tie);
        // One more step ending where it may, over some pixels already done: it writes the same bytes again.
        x = width - step - kPixelsAlone;
        BinarizeStep(d8, source + 3 * x, result + 3 * x, limits.level, limits.tie);
        x += step;
    }
    for (; x < width; ++x)
        BinarizePixel(source + 3 * x, result + 3 * x, limits);
}

#endif // HWY_TARGET == HWY_SCALAR

} // namespace imaging::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace imaging {
HWY_EXPORT(BinarizeRow);
} // namespace imaging

void BinarizeRow(const std::uint8_t* source, std::uint8_t* result, std::size_t width, int threshold)
{
    // HWY_EXPORT put the dispatch table in imaging, beside the kernels it names.
    using namespace imaging;
    HWY_DYNAMIC_DISPATCH(BinarizeRow)(source, result, width, threshold);
}

std::unique_ptr<TBitmap> BinarizeBitmap(const TBitmap& source, int threshold)
{
    std::unique_ptr<TBitmap> result;
    try {
        result = std::make_unique<TBitmap>();
    } catch (const std::bad_alloc&) {
        throw Exception(_("not enough memory for the binarized picture"));
    }
    // Written without handing out its rows, so the pane that shows the result shares its pixels.
    const int width = source.GetWidth(), height = source.GetHeight();
    result->WriteAllRows(width, height, [&](auto rowAt) {
        ForEachRowRange(width, height, [&](int first, int last) {
            for (int y = first; y < last; ++y)
                BinarizeRow(source.GetScanline(y), rowAt(y), static_cast<std::size_t>(width), threshold);
        });
    });
    result->SetResolution(source.GetResolution());
    return result;
}

void BinarizeInPlace(TBitmap& bitmap, int threshold)
{
    if (bitmap.Empty())
        return;
    const int width = bitmap.GetWidth();
    const std::size_t stride = bitmap.GetStride(), bytes = 3 * static_cast<std::size_t>(width);
    std::uint8_t* const pixels = bitmap.GetScanline(0); // the bitmap's own pixels from here on, shared with none
    ForEachRowRange(width, bitmap.GetHeight(), [&](int first, int last) {
        std::vector<std::uint8_t> binarized(bytes);
        for (int y = first; y < last; ++y) {
            std::uint8_t* row = pixels + stride * static_cast<std::size_t>(y);
            BinarizeRow(row, binarized.data(), static_cast<std::size_t>(width), threshold);
            std::memcpy(row, binarized.data(), bytes);
        }
    });
}
#endif // HWY_ONCE
