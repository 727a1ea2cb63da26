// The widening of 3-byte pixels to 32-bit ones, compiled once for each
// instruction set Highway knows on this architecture; the best one the
// machine runs is picked at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/rgb32.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "imaging/rgb32.h"

HWY_BEFORE_NAMESPACE();
namespace imaging::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One vector of pixels split into its three channels and stored back four
// bytes a pixel, opaque, in the order that makes 0xFFRRGGBB a word.
template <class D8>
HWY_INLINE void WidenVector(D8 d, const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT result)
{
    hn::Vec<D8> blue, green, red;
    hn::LoadInterleaved3(d, source, blue, green, red);
    const auto opaque = hn::Set(d, 0xFF);
    if constexpr (std::endian::native == std::endian::little)
        hn::StoreInterleaved4(blue, green, red, opaque, d, result);
    else
        hn::StoreInterleaved4(opaque, red, green, blue, d, result);
}

// Whole vectors of pixels, then the pixels after the last one.
void BgrToRgb32(const std::uint8_t* HWY_RESTRICT source, std::uint32_t* HWY_RESTRICT result, std::size_t width)
{
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t lanes = hn::Lanes(d);
    auto* bytes = reinterpret_cast<std::uint8_t*>(result);
    std::size_t x = 0;
    for (; x + lanes <= width; x += lanes)
        WidenVector(d, source + 3 * x, bytes + 4 * x);
    if (x == width)
        return;
    // The last pixels as one more vector that ends with the row, over
    // pixels already done, which it writes again as they were: a pane's
    // rows are short, and a vector of 64 pixels would leave up to 63 to do
    // one at a time.
    if (width >= lanes)
        WidenVector(d, source + 3 * (width - lanes), bytes + 4 * (width - lanes));
    else
        BgrToRgb32Reference(source + 3 * x, result + x, width - x);
}

} // namespace imaging::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace imaging {
HWY_EXPORT(BgrToRgb32);
} // namespace imaging

void BgrToRgb32(const std::uint8_t* source, std::uint32_t* result, std::size_t width)
{
    // HWY_EXPORT put the dispatch table in imaging, beside the kernels it names.
    using namespace imaging;
    HWY_DYNAMIC_DISPATCH(BgrToRgb32)(source, result, width);
}

void BgrToRgb32Reference(const std::uint8_t* source, std::uint32_t* result, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x, source += 3)
        result[x] = 0xFF000000u | std::uint32_t{source[2]} << 16 | std::uint32_t{source[1]} << 8 | source[0];
}

// A pixel at a time, each written factor times: at 2x and more a row holds
// half the pixels or fewer, and the words are filled in runs.
void BgrToRgb32Magnified(const std::uint8_t* source, std::size_t first, std::size_t width, int factor,
                         std::uint32_t* result)
{
    const auto repeat = std::size_t(factor);
    const std::uint8_t* pixel = source + 3 * (first / repeat);
    std::size_t run = repeat - first % repeat; // the first pixel shows only its last columns
    for (std::uint32_t* end = result + width; result != end; pixel += 3, run = repeat) {
        const std::uint32_t word = 0xFF000000u | std::uint32_t{pixel[2]} << 16 | std::uint32_t{pixel[1]} << 8 | pixel[0];
        const std::size_t count = std::min(run, std::size_t(end - result));
        std::fill_n(result, count, word);
        result += count;
    }
}
#endif // HWY_ONCE
