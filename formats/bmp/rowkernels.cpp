// The reader's vector row loops, compiled once for each instruction set
// Highway knows on this architecture, on x86 with the byte permutes of Ice
// Lake and Zen 4 too, which it leaves out unless asked (HWY_WANT_AVX3_DL);
// the best one the machine runs is picked at run time. A vector of pixels
// is split into its channels, and blue, green and red are stored
// interleaved again.
#ifndef HWY_WANT_AVX3_DL
#define HWY_WANT_AVX3_DL
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "formats/bmp/rowkernels.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"
#include "hwy/cache_control.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "formats/bmp/rowkernels.h"

#ifndef FORMATS_BMP_ROWKERNELS_ONCE
#define FORMATS_BMP_ROWKERNELS_ONCE
namespace formats {
namespace {

// What the two bytes of an RLE8 code say, worked out with no branch.
struct Rle8Code {
    Rle8Code(unsigned count, unsigned value)
        : literal(0u - unsigned{count == 0}), pixels(count + (value & literal)),
          step(2 + ((value + 1) & ~1u & literal)), escape((literal & unsigned{value < 3}) != 0),
          longOrEscape(((pixels > kRle8Block) | unsigned{escape}) != 0)
    {
    }

    const unsigned literal;   // all ones for a literal run (or an escape)
    const unsigned pixels;    // of the run or literal run
    const std::size_t step;   // to the next code: a literal run's bytes are padded to an even count
    const bool escape;        // an end of line or of picture, or a delta
    const bool longOrEscape;  // neither a run nor a literal run of at most a block
};

// A run or literal run at code, at column x of a row of width pixels,
// clipped to it; gives the column past it.
inline unsigned LongRle8Code(const std::uint8_t* code, std::uint8_t* indices, unsigned x, unsigned width)
{
    const unsigned kept = std::min<unsigned>(code[0] != 0 ? code[0] : code[1], width - x);
    if (code[0] != 0)
        std::memset(indices + x, code[1], kept);
    else
        std::memcpy(indices + x, code + 2, kept);
    return x + kept;
}

} // namespace
} // namespace formats
#endif

HWY_BEFORE_NAMESPACE();
namespace formats::HWY_NAMESPACE {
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

void StreamBytes(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst, std::size_t bytes)
{
    const hn::ScalableTag<std::uint8_t> d8;
    const std::size_t n = hn::Lanes(d8);
    const std::size_t head = std::min(bytes, (n - reinterpret_cast<std::uintptr_t>(dst) % n) % n);
    std::memcpy(dst, src, head);
    std::size_t at = head;
    for (; at + n <= bytes; at += n)
        hn::Stream(hn::LoadU(d8, src + at), d8, dst + at);
    std::memcpy(dst + at, src + at, bytes - at);
}

// Lane i takes byte i / 8 of the vector's 8 source bytes, which are in
// every block of 16 lanes (TableLookupBytes stays within blocks: vectors of
// up to 64 lanes), and tests its own bit of it.
alignas(64) constexpr std::uint8_t kByteOfLane[64] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3,
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5,
    6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7
};
alignas(64) constexpr std::uint8_t kBitOfLane[64] = {
    0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1,
    0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1,
    0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1,
    0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1, 0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1
};

void ExpandBits(const std::uint8_t* HWY_RESTRICT src, const std::uint8_t* HWY_RESTRICT palette,
                std::uint8_t* HWY_RESTRICT dst, std::size_t width)
{
    const hn::CappedTag<std::uint8_t, 64> d8;
    const hn::Repartition<std::uint64_t, decltype(d8)> d64;
    const std::size_t n = hn::Lanes(d8);
    std::size_t x = 0;
    if (n >= 8) {
        const auto byteOf = hn::Load(d8, kByteOfLane), bitOf = hn::Load(d8, kBitOfLane);
        const auto colour = [&](std::size_t c) {
            return std::array{hn::Set(d8, palette[c]), hn::Set(d8, palette[3 + c])};
        };
        const auto blue = colour(0), green = colour(1), red = colour(2);
        for (; x + n <= width; x += n) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, src + x / 8, n / 8);
            const auto bytes = hn::TableLookupBytes(hn::BitCast(d8, hn::Set(d64, bits)), byteOf);
            const auto one = hn::TestBit(bytes, bitOf);
            hn::StoreInterleaved3(hn::IfThenElse(one, blue[1], blue[0]), hn::IfThenElse(one, green[1], green[0]),
                                  hn::IfThenElse(one, red[1], red[0]), d8, dst + 3 * x);
        }
    }
    ExpandBitsReference(src + x / 8, palette, dst + 3 * x, width - x);
}

// Eight pixels packed into 24 bytes, stored with three stores, then pixel
// by pixel.
HWY_INLINE void ExpandIndicesScalar(const std::uint8_t* HWY_RESTRICT src, const std::uint32_t* HWY_RESTRICT colours,
                                    std::uint8_t* HWY_RESTRICT dst, std::size_t width)
{
    std::size_t x = 0;
    for (; x + 8 <= width; x += 8)
        StoreEightColours(dst + 3 * x, [&](unsigned i) { return colours[src[x + i]]; });
    for (; x < width; ++x)
        std::memcpy(dst + 3 * x, &colours[src[x]], 3);
}

// Where the machine permutes bytes across a vector, each channel of 64
// pixels is two lookups in 128 of its bytes and a choice by the index's
// high bit; elsewhere a lookup a pixel beats a gather.
void ExpandIndices(const std::uint8_t* HWY_RESTRICT src, const PaletteTables& palette, std::uint8_t* HWY_RESTRICT dst,
                   std::size_t width)
{
    std::size_t x = 0;
#if HWY_TARGET == HWY_AVX3_DL
    const hn::Full512<std::uint8_t> d8;
    std::array<std::array<__m512i, 4>, 3> quarters;
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t q = 0; q < 4; ++q)
            quarters[c][q] = hn::Load(d8, palette.channels[c].data() + 64 * q).raw;
    const auto channel = [&](std::size_t c, __m512i index, __mmask64 high) {
        const __m512i low = _mm512_permutex2var_epi8(quarters[c][0], index, quarters[c][1]);
        const __m512i upper = _mm512_permutex2var_epi8(quarters[c][2], index, quarters[c][3]);
        return hn::Vec512<std::uint8_t>{_mm512_mask_blend_epi8(high, low, upper)};
    };
    for (; x + 64 <= width; x += 64) {
        const __m512i index = hn::LoadU(d8, src + x).raw;
        const __mmask64 high = _mm512_movepi8_mask(index);
        hn::StoreInterleaved3(channel(0, index, high), channel(1, index, high), channel(2, index, high), d8,
                              dst + 3 * x);
    }
#endif
    ExpandIndicesScalar(src + x, palette.colours.data(), dst + 3 * x, width - x);
}

// Which of the two comes next, a run or a literal run, is a coin's toss in
// a photo, so the block is picked by a mask, not a branch: only the count
// moves the column and the data.
Rle8Codes DecodeRle8Codes(const std::uint8_t* code, const std::uint8_t* end, std::uint8_t* HWY_RESTRICT indices,
                          unsigned x, unsigned width)
{
    const hn::CappedTag<std::uint8_t, kRle8Block> d8;
    const std::size_t n = hn::Lanes(d8);
    if (static_cast<std::size_t>(end - code) < kRle8Reach)
        return {code, x};
    for (const std::uint8_t* const last = end - kRle8Reach; code <= last;) {
        const Rle8Code fields(code[0], code[1]);
        if (fields.longOrEscape) {
            if (fields.escape || fields.step > static_cast<std::size_t>(end - code))
                break;
            x = LongRle8Code(code, indices, x, width);
        } else {
            const auto literal = hn::MaskFromVec(hn::Set(d8, static_cast<std::uint8_t>(fields.literal)));
            const auto run = hn::Set(d8, code[1]);
            for (std::size_t i = 0; i < kRle8Block; i += n)
                hn::StoreU(hn::IfThenElse(literal, hn::LoadU(d8, code + 2 + i), run), d8, indices + x + i);
            x = std::min(x + fields.pixels, width);
        }
        code += fields.step;
    }
    return {code, x};
}

template <class D16>
HWY_INLINE hn::Vec<D16> Scaled(D16 d16, hn::Vec<D16> pixels, const Scale16& c)
{
    if (c.max == 0)
        return hn::Zero(d16);
    const auto value = hn::And(hn::ShiftRightSame(pixels, c.shift), hn::Set(d16, c.max));
    const auto rounded = hn::Add(hn::Mul(value, hn::Set(d16, 255)), hn::Set(d16, static_cast<std::uint16_t>(c.max / 2)));
    return hn::ShiftRightSame(hn::MulHigh(rounded, hn::Set(d16, c.multiplier)), c.shiftAfter);
}

void ScalePixels16(const std::uint8_t* HWY_RESTRICT src, const std::array<Scale16, 3>& channels,
                   std::uint8_t* HWY_RESTRICT dst, std::size_t width)
{
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const std::size_t n = hn::Lanes(d16);
    const auto bytes = [&](hn::Vec<decltype(d16)> v) { return hn::DemoteTo(d8, hn::BitCast(di16, v)); };
    std::size_t x = 0;
    for (; x + n <= width; x += n) {
        const auto pixels = hn::LoadU(d16, reinterpret_cast<const std::uint16_t*>(src + 2 * x));
        hn::StoreInterleaved3(bytes(Scaled(d16, pixels, channels[0])), bytes(Scaled(d16, pixels, channels[1])),
                              bytes(Scaled(d16, pixels, channels[2])), d8, dst + 3 * x);
    }
    ScalePixels16Reference(src + 2 * x, channels, dst + 3 * x, width - x);
}

// A big-endian sample narrowed to 8 bits: round(v / 257) as
// (min(v + 128, 65535) * 65281 >> 16) >> 8, exact for every v.
template <class D16>
HWY_INLINE hn::Vec<D16> Narrowed(D16 d16, hn::Vec<D16> stored, bool round)
{
    if (!round)
        return hn::And(stored, hn::Set(d16, 0xFF)); // the high byte, first in the stream
    const auto value = hn::Or(hn::ShiftLeft<8>(stored), hn::ShiftRight<8>(stored));
    return hn::ShiftRight<8>(hn::MulHigh(hn::SaturatedAdd(value, hn::Set(d16, 128)), hn::Set(d16, 65281)));
}

// (c a + 255 (255 - a) + 127) / 255, which stays below 65536, with x / 255
// as (x + 1 + (x >> 8)) >> 8, exact there.
template <class D16>
HWY_INLINE hn::Vec<D16> OverWhite(D16 d16, hn::Vec<D16> channel, hn::Vec<D16> alpha)
{
    const auto k255 = hn::Set(d16, 255);
    const auto x = hn::Add(hn::Add(hn::Mul(channel, alpha), hn::Mul(hn::Sub(k255, alpha), k255)), hn::Set(d16, 127));
    return hn::ShiftRight<8>(hn::Add(hn::Add(x, hn::Set(d16, 1)), hn::ShiftRight<8>(x)));
}

template <int Channels>
HWY_INLINE std::size_t NarrowSamples16Vectors(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst,
                                              std::size_t width, Samples16 how)
{
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const std::size_t n = hn::Lanes(d16);
    const auto bytes = [&](hn::Vec<decltype(d16)> v) { return hn::DemoteTo(d8, hn::BitCast(di16, v)); };
    const auto* samples = reinterpret_cast<const std::uint16_t*>(src);
    std::size_t x = 0;
    for (; x + n <= width; x += n) {
        hn::Vec<decltype(d16)> red, green, blue, alpha;
        if constexpr (Channels == 4)
            hn::LoadInterleaved4(d16, samples + 4 * x, red, green, blue, alpha);
        else
            hn::LoadInterleaved3(d16, samples + 3 * x, red, green, blue);
        red = Narrowed(d16, red, how.round);
        green = Narrowed(d16, green, how.round);
        blue = Narrowed(d16, blue, how.round);
        if (Channels == 4 && how.overWhite) {
            alpha = Narrowed(d16, alpha, how.round);
            red = OverWhite(d16, red, alpha);
            green = OverWhite(d16, green, alpha);
            blue = OverWhite(d16, blue, alpha);
        }
        hn::StoreInterleaved3(bytes(blue), bytes(green), bytes(red), d8, dst + 3 * x);
    }
    return x;
}

void NarrowSamples16(const std::uint8_t* HWY_RESTRICT src, std::uint8_t* HWY_RESTRICT dst, std::size_t width,
                     Samples16 how)
{
    const std::size_t x = how.channels == 4 ? NarrowSamples16Vectors<4>(src, dst, width, how)
                                            : NarrowSamples16Vectors<3>(src, dst, width, how);
    NarrowSamples16Reference(src + 2 * static_cast<std::size_t>(how.channels) * x, dst + 3 * x, width - x, how);
}

} // namespace formats::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace formats {

HWY_EXPORT(NarrowPixels32);
HWY_EXPORT(ExpandBits);
HWY_EXPORT(ExpandIndices);
HWY_EXPORT(DecodeRle8Codes);
HWY_EXPORT(StreamBytes);
HWY_EXPORT(ScalePixels16);
HWY_EXPORT(NarrowSamples16);

void NarrowPixels32(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(NarrowPixels32)(src, dst, width);
}

void StreamBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes)
{
    HWY_DYNAMIC_DISPATCH(StreamBytes)(src, dst, bytes);
}

void FinishStreaming()
{
    hwy::FlushStream();
}

void ExpandBits(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(ExpandBits)(src, palette, dst, width);
}

void ExpandIndices(const std::uint8_t* src, const PaletteTables& palette, std::uint8_t* dst, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(ExpandIndices)(src, palette, dst, width);
}

Rle8Codes DecodeRle8Codes(const std::uint8_t* code, const std::uint8_t* end, std::uint8_t* indices, unsigned x,
                          unsigned width)
{
    return HWY_DYNAMIC_DISPATCH(DecodeRle8Codes)(code, end, indices, x, width);
}

Rle8Codes DecodeRle8CodesReference(const std::uint8_t* code, const std::uint8_t* end, std::uint8_t* indices,
                                   unsigned x, unsigned width)
{
    for (; static_cast<std::size_t>(end - code) >= kRle8Reach;) {
        const Rle8Code fields(code[0], code[1]);
        if (fields.escape || fields.step > static_cast<std::size_t>(end - code))
            break;
        x = LongRle8Code(code, indices, x, width);
        code += fields.step;
    }
    return {code, x};
}

PaletteTables PaletteTablesOf(const std::uint8_t* palette)
{
    PaletteTables tables;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint8_t* bgr = palette + 3 * i;
        tables.colours[i] = std::uint32_t{bgr[0]} | std::uint32_t{bgr[1]} << 8 | std::uint32_t{bgr[2]} << 16;
        for (std::size_t c = 0; c < 3; ++c)
            tables.channels[c][i] = bgr[c];
    }
    return tables;
}

void ScalePixels16(const std::uint8_t* src, const std::array<Scale16, 3>& channels, std::uint8_t* dst,
                   std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(ScalePixels16)(src, channels, dst, width);
}

void NarrowSamples16(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, Samples16 how)
{
    HWY_DYNAMIC_DISPATCH(NarrowSamples16)(src, dst, width, how);
}

void NarrowPixels32Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x)
        std::memcpy(dst + 3 * x, src + 4 * x, 3);
}

void ExpandBitsReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x)
        std::memcpy(dst + 3 * x, palette + 3 * (src[x / 8] >> (7 - x % 8) & 1), 3);
}

void ExpandIndicesReference(const std::uint8_t* src, const PaletteTables& palette, std::uint8_t* dst,
                            std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x)
        for (std::size_t c = 0; c < 3; ++c)
            dst[3 * x + c] = palette.channels[c][src[x]];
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
        const unsigned pixel = src[0] | src[1] << 8;
        for (std::size_t c = 0; c < 3; ++c)
            dst[c] = RoundedScale(pixel >> channels[c].shift & channels[c].max, channels[c].max);
    }
}

void NarrowSamples16Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, Samples16 how)
{
    const auto channels = static_cast<std::size_t>(how.channels);
    const auto narrowed = [&](const std::uint8_t* sample) -> unsigned {
        const unsigned value = unsigned{sample[0]} << 8 | sample[1];
        return how.round ? (value + 128) / 257 : value >> 8;
    };
    for (std::size_t x = 0; x < width; ++x, src += 2 * channels, dst += 3) {
        const unsigned alpha = channels == 4 && how.overWhite ? narrowed(src + 6) : 255;
        for (std::size_t c = 0; c < 3; ++c)
            dst[c] = static_cast<std::uint8_t>((narrowed(src + 4 - 2 * c) * alpha + 255 * (255 - alpha) + 127) / 255);
    }
}

// The multiplier is the least that gives floor(n / max) for the largest
// numerator, tried against every value of the channel.
std::optional<Scale16> Scale16For(unsigned shift, unsigned bits)
{
    if (bits == 0)
        return Scale16{};
    if (bits > 8 || shift + bits > 16)
        return std::nullopt;
    const unsigned max = (1u << bits) - 1;
    for (unsigned after = 0; after < 16; ++after) {
        const std::uint64_t multiplier = ((std::uint64_t{1} << (16 + after)) + max - 1) / max;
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

} // namespace formats
#endif // HWY_ONCE
