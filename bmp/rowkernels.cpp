// The reader's vector row loops, compiled once for each instruction set
// Highway knows on this architecture; the best one the machine runs is
// picked at run time. A vector of pixels is split into its channels, and
// blue, green and red are stored interleaved again.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once for each target, so the path must keep naming
// this very file. Code outside HWY_ONCE is therefore compiled several times, each time in a
// namespace of its own.
#define HWY_TARGET_INCLUDE "bmp/rowkernels.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <cstring>

#include "bmp/rowkernels.h"

HWY_BEFORE_NAMESPACE();
namespace bmp::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The vector loop takes whole vectors only, so it neither reads nor writes past the row. The
// scalar reference finishes what is left, which is the whole row when width is below one vector.
// src and dst must not overlap.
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

template <class D16>
HWY_INLINE hn::Vec<D16> Scaled(D16 d16, hn::Vec<D16> pixels, const Scale16& c)
{
    // An absent channel is 0 in every pixel, whatever its other fields hold.
    if (c.max == 0)
        return hn::Zero(d16);
    const auto value = hn::And(hn::ShiftRightSame(pixels, c.shift), hn::Set(d16, c.max));
    // With max at most 255 the sum is at most 255 * 255 + 127 = 65152, so it does not wrap in a
    // 16-bit lane.
    const auto rounded = hn::Add(hn::Mul(value, hn::Set(d16, 255)), hn::Set(d16, static_cast<std::uint16_t>(c.max / 2)));
    // MulHigh is the product's shift by 16. For 5 bits, with multiplier 4229 and shiftAfter 1,
    // value 16 gives 4095, then 264, then 132, which is round(16 * 255 / 31).
    return hn::ShiftRightSame(hn::MulHigh(rounded, hn::Set(d16, c.multiplier)), c.shiftAfter);
}

void ScalePixels16(const std::uint8_t* HWY_RESTRICT src, const std::array<Scale16, 3>& channels,
                   std::uint8_t* HWY_RESTRICT dst, std::size_t width)
{
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    // As many byte lanes as d16 has 16-bit lanes, so one vector of pixels fills one vector of each
    // channel.
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const std::size_t n = hn::Lanes(d16);
    // DemoteTo narrows signed lanes and clamps to 0..255. The values are at most 255 already, so
    // neither the cast nor the clamp changes them.
    const auto bytes = [&](hn::Vec<decltype(d16)> v) { return hn::DemoteTo(d8, hn::BitCast(di16, v)); };
    std::size_t x = 0;
    for (; x + n <= width; x += n) {
        // Lanes take the machine's byte order, so the little-endian pixels come out right on a
        // little-endian machine.
        const auto pixels = hn::LoadU(d16, reinterpret_cast<const std::uint16_t*>(src + 2 * x));
        hn::StoreInterleaved3(bytes(Scaled(d16, pixels, channels[0])), bytes(Scaled(d16, pixels, channels[1])),
                              bytes(Scaled(d16, pixels, channels[2])), d8, dst + 3 * x);
    }
    ScalePixels16Reference(src + 2 * x, channels, dst + 3 * x, width - x);
}

} // namespace bmp::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace bmp {

HWY_EXPORT(NarrowPixels32);
HWY_EXPORT(ScalePixels16);

void NarrowPixels32(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(NarrowPixels32)(src, dst, width);
}

void ScalePixels16(const std::uint8_t* src, const std::array<Scale16, 3>& channels, std::uint8_t* dst,
                   std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(ScalePixels16)(src, channels, dst, width);
}

void NarrowPixels32Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    // Copies 3 bytes and not 4, so the last pixel writes nothing past the row.
    for (std::size_t x = 0; x < width; ++x)
        std::memcpy(dst + 3 * x, src + 4 * x, 3);
}

namespace {

// round(value * 255 / max), the rounding every reader of bit fields is held to.
std::uint8_t RoundedScale(unsigned value, unsigned max)
{
    return max == 0 ? 0 : static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

} // namespace

void ScalePixels16Reference(const std::uint8_t* src, const std::array<Scale16, 3>& channels, std::uint8_t* dst,
                            std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x, src += 2, dst += 3) {
        // Put together byte by byte, so the result does not depend on the machine's byte order.
        const unsigned pixel = src[0] | src[1] << 8;
        for (std::size_t c = 0; c < 3; ++c)
            dst[c] = RoundedScale(pixel >> channels[c].shift & channels[c].max, channels[c].max);
    }
}

// The multiplier is the least that gives floor(n / max) for the largest
// numerator, tried against every value of the channel.
std::optional<Scale16> Scale16For(unsigned shift, unsigned bits)
{
    if (bits == 0)
        return Scale16{};
    // Wider channels would overflow the 16-bit numerator in Scaled, and the channel must lie
    // within the pixel's 16 bits.
    if (bits > 8 || shift + bits > 16)
        return std::nullopt;
    const unsigned max = (1u << bits) - 1;
    for (unsigned after = 0; after < 16; ++after) {
        // 2^(16 + after) / max rounded up. For max 31 it is 2115 at after 0, which fails at v = 11
        // (91 for 90), then 4229 at after 1, which is exact throughout.
        const std::uint64_t multiplier = ((std::uint64_t{1} << (16 + after)) + max - 1) / max;
        // The multiplier only grows with after, so no later one would fit 16 bits. A 1-bit channel
        // stops here at once, with 65536.
        if (multiplier > 0xFFFF)
            break;
        bool exact = true;
        for (unsigned v = 0; v <= max && exact; ++v)
            exact = ((v * 255 + max / 2) * multiplier >> 16 >> after) == RoundedScale(v, max);
        if (exact)
            return Scale16{static_cast<std::uint16_t>(shift), static_cast<std::uint16_t>(max),
                           static_cast<std::uint16_t>(multiplier), static_cast<std::uint16_t>(after)};
    }
    return std::nullopt;
}

} // namespace bmp
#endif // HWY_ONCE
