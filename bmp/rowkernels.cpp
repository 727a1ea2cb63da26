// The reader's vector row loop, compiled once for each instruction set
// Highway knows on this architecture; the best one the machine runs is
// picked at run time. A vector of pixels is split into its four channels
// and three of them stored interleaved again.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bmp/rowkernels.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <cstring>

#include "bmp/rowkernels.h"

HWY_BEFORE_NAMESPACE();
namespace bmp::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void NarrowPixels32(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst, std::size_t width)
{
    const hn::ScalableTag<std::uint8_t> d8;
    const std::size_t n = hn::Lanes(d8);
    std::size_t x = 0;
    for (; x + n <= width; x += n) {
        hn::Vec<decltype(d8)> blue, green, red, fourth;
        hn::LoadInterleaved4(d8, src + 4 * x, blue, green, red, fourth);
        hn::StoreInterleaved3(blue, green, red, d8, dst + 3 * x);
    }
    NarrowPixels32Reference(src + 4 * x, dst + 3 * x, width - x);
}

} // namespace bmp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace bmp {

HWY_EXPORT(NarrowPixels32);

void NarrowPixels32(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(NarrowPixels32)(src, dst, width);
}

void NarrowPixels32Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x)
        std::memcpy(dst + 3 * x, src + 4 * x, 3);
}

} // namespace bmp
#endif // HWY_ONCE
