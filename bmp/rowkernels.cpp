// The reader's vector row loops, compiled once for each instruction set
// Highway knows on this architecture; the best one the machine runs is
// picked at run time. Lookups gather a vector of colours at a time, then
// split them into blue, green and red and store those interleaved.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "bmp/rowkernels.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <cstring>

#include "bmp/rowkernels.h"

HWY_BEFORE_NAMESPACE();
namespace bmp::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D32 = hn::ScalableTag<std::int32_t>;
using D8 = hn::Rebind<std::uint8_t, D32>;

// The blue, green and red bytes of colours, stored as 3 bytes a colour.
HWY_INLINE void StoreColours(hn::Vec<D32> colours, std::uint8_t* HWY_RESTRICT dst)
{
    const D32 d32;
    const D8 d8;
    const auto byte = hn::Set(d32, 0xFF);
    const auto blue = hn::DemoteTo(d8, hn::And(colours, byte));
    const auto green = hn::DemoteTo(d8, hn::And(hn::ShiftRight<8>(colours), byte));
    const auto red = hn::DemoteTo(d8, hn::And(hn::ShiftRight<16>(colours), byte));
    hn::StoreInterleaved3(blue, green, red, d8, dst);
}

void LookUpColours8(const std::uint8_t* HWY_RESTRICT indices, const std::uint32_t* HWY_RESTRICT colours,
                    std::uint8_t* HWY_RESTRICT dst, std::size_t width)
{
    const D32 d32;
    const D8 d8;
    const std::size_t n = hn::Lanes(d32);
    const auto* table = reinterpret_cast<const std::int32_t*>(colours);
    std::size_t x = 0;
    for (; x + n <= width; x += n)
        StoreColours(hn::GatherIndex(d32, table, hn::PromoteTo(d32, hn::LoadU(d8, indices + x))), dst + 3 * x);
    LookUpColoursReference(indices + x, 1, colours, dst + 3 * x, width - x);
}

void LookUpColours16(const std::uint8_t* HWY_RESTRICT values, const std::uint32_t* HWY_RESTRICT colours,
                     std::uint8_t* HWY_RESTRICT dst, std::size_t width)
{
    const D32 d32;
    const hn::Rebind<std::uint16_t, D32> d16;
    const std::size_t n = hn::Lanes(d32);
    const auto* table = reinterpret_cast<const std::int32_t*>(colours);
    std::size_t x = 0;
    for (; x + n <= width; x += n) {
        const auto value = hn::LoadU(d16, reinterpret_cast<const std::uint16_t*>(values + 2 * x));
        StoreColours(hn::GatherIndex(d32, table, hn::BitCast(d32, hn::PromoteTo(hn::RebindToUnsigned<D32>(), value))),
                     dst + 3 * x);
    }
    LookUpColoursReference(values + 2 * x, 2, colours, dst + 3 * x, width - x);
}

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

HWY_EXPORT(LookUpColours8);
HWY_EXPORT(LookUpColours16);
HWY_EXPORT(NarrowPixels32);

void LookUpColours8(const std::uint8_t* indices, const std::uint32_t* colours, std::uint8_t* dst, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(LookUpColours8)(indices, colours, dst, width);
}

void LookUpColours16(const std::uint8_t* values, const std::uint32_t* colours, std::uint8_t* dst, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(LookUpColours16)(values, colours, dst, width);
}

void NarrowPixels32(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(NarrowPixels32)(src, dst, width);
}

void LookUpColoursReference(const std::uint8_t* src, unsigned srcBytes, const std::uint32_t* colours,
                            std::uint8_t* dst, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x, src += srcBytes, dst += 3) {
        const std::uint32_t colour = colours[srcBytes == 1 ? src[0] : src[0] | src[1] << 8];
        dst[0] = static_cast<std::uint8_t>(colour);
        dst[1] = static_cast<std::uint8_t>(colour >> 8);
        dst[2] = static_cast<std::uint8_t>(colour >> 16);
    }
}

void NarrowPixels32Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x)
        std::memcpy(dst + 3 * x, src + 4 * x, 3);
}

} // namespace bmp
#endif // HWY_ONCE
