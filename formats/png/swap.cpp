// Red and blue swapped in rows of 3-byte pixels, compiled once for each
// instruction set Highway knows on this architecture; the best one the
// machine runs is picked at run time.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "formats/png/swap.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <cstddef>
#include <cstdint>

#include "formats/png/pngrows.h"

HWY_BEFORE_NAMESPACE();
namespace formats::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Whole vectors of pixels split into their three channels and stored back
// with the first and last exchanged; the pixels after the last whole vector
// one at a time.
void SwapRedBlue(std::uint8_t* HWY_RESTRICT row, std::size_t width)
{
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t lanes = hn::Lanes(d);
    std::size_t x = 0;
    for (; x + lanes <= width; x += lanes) {
        hn::Vec<decltype(d)> red, green, blue;
        hn::LoadInterleaved3(d, row + 3 * x, red, green, blue);
        hn::StoreInterleaved3(blue, green, red, d, row + 3 * x);
    }
    SwapRedBlueReference(row + 3 * x, static_cast<int>(width - x));
}

} // namespace formats::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace formats {
HWY_EXPORT(SwapRedBlue);

void SwapRedBlue(std::uint8_t* row, int width)
{
    HWY_DYNAMIC_DISPATCH(SwapRedBlue)(row, static_cast<std::size_t>(width));
}
} // namespace formats
#endif // HWY_ONCE
