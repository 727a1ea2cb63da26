// Bradley's block kernels, compiled once for each instruction set Highway
// knows on this architecture; the best one the machine runs is picked at
// run time. On x86 a vector takes a whole number of blocks; elsewhere,
// and for the last pixels of a row, one pixel at a time.
//
// A block's levels are weighed in doubles: its bounds on the sum are
// exact there, and each level is moved away from the pixels it decides by
// 2^-40 of itself, far beyond the few roundings of its products (below
// 2^-50), so a level only ever leaves a pixel to the exact test, never
// decides it wrong.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/localthreshold_blocks.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <algorithm>
#include <cstring>

#include "imaging/localthreshold_blocks.h"
#include "imaging/localthreshold_exact.h"

HWY_BEFORE_NAMESPACE();
namespace localblocks::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

inline void SetBit(std::uint8_t* HWY_RESTRICT bits, std::size_t x, bool white)
{
    const auto bit = static_cast<std::uint8_t>(1u << (x % 8));
    bits[x / 8] = static_cast<std::uint8_t>(white ? bits[x / 8] | bit : bits[x / 8] & ~bit);
}

// Where, in blocks from a block, its windows' inner run of whole blocks
// begins and ends and its outer one does (prefix indices, ends past the last).
struct Reach {
    std::ptrdiff_t innerFirst, innerEnd, outerFirst, outerEnd;

    explicit Reach(std::size_t radius)
    {
        const auto whole = static_cast<std::ptrdiff_t>((radius + 1) / kBlock);
        const auto padding = static_cast<std::ptrdiff_t>(PaddingFor(radius));
        innerFirst = 1 - whole;
        innerEnd = whole;
        outerFirst = -padding;
        outerEnd = 1 + padding;
    }
};

// The prefix sums of the blocks, padded at either end by blocks of nothing:
// prefix[padding + j] is the sum of the blocks before block j.
void SetPrefix(const BlockRow& row)
{
    const std::size_t padding = PaddingFor(row.radius), blocks = BlocksIn(row.width);
    std::uint64_t* HWY_RESTRICT prefix = row.prefix + padding;
    std::uint64_t carry = 0;
    std::size_t j = 0;
    for (; j + 4 <= blocks; j += 4) {
        const std::uint64_t b0 = row.blocks[j], b01 = b0 + row.blocks[j + 1], b2 = row.blocks[j + 2];
        prefix[j] = carry;
        prefix[j + 1] = carry + b0;
        prefix[j + 2] = carry + b01;
        prefix[j + 3] = carry + b01 + b2;
        carry += b01 + (b2 + row.blocks[j + 3]);
    }
    for (; j < blocks; ++j) {
        prefix[j] = carry;
        carry += row.blocks[j];
    }
    std::fill(prefix + blocks, row.prefix + PrefixSize(row.width, row.radius), carry);
}

// The exact sum of the column sums before column c.
inline std::uint64_t SumBefore(const BlockRow& row, std::size_t c)
{
    const std::size_t first = c / kBlock * kBlock;
    std::uint64_t sum = row.prefix[PaddingFor(row.radius) + c / kBlock];
    for (std::size_t i = first; i < c; ++i)
        sum += row.sums[i];
    return sum;
}

bool ExactWhite(const BlockRow& row, int percent, std::size_t x)
{
    const std::size_t first = x > row.radius ? x - row.radius : 0;
    const std::size_t end = std::min(x + row.radius + 1, row.width);
    const auto sum = static_cast<std::int64_t>(SumBefore(row, end) - SumBefore(row, first));
    return localexact::BradleyWhite(row.luma[x], {std::int64_t{row.columns[x]} * row.rows, sum, 0}, percent);
}

// (100 - t) / (100 rows), moved by the margin up (for the white level) or down.
struct Factors {
    double white, black;

    Factors(const BlockRow& row, int percent)
    {
        const double share = (100 - percent) / (100.0 * row.rows);
        white = share * (1 + 0x1p-40);
        black = share * (1 - 0x1p-40);
    }
};

// A block's levels: white for sure where L > white, black for sure where L < black.
struct Levels {
    int white, black;
};

Levels LevelsOf(const BlockRow& row, const Reach& reach, const Factors& factors, std::size_t j)
{
    const std::uint64_t* prefix = row.prefix + PaddingFor(row.radius) + j;
    const double most = static_cast<double>(prefix[reach.outerEnd] - prefix[reach.outerFirst]);
    const double least = static_cast<double>(prefix[reach.innerEnd] - prefix[reach.innerFirst]);
    return {static_cast<int>(std::min(most * row.leastInverse[j] * factors.white, 255.0)),
            static_cast<int>(std::min(least * row.mostInverse[j] * factors.black, 254.0)) + 1};
}

// The pixels from x one at a time, each by its block's levels or, between them, exactly.
void BradleyFrom(const BlockRow& row, int percent, std::uint8_t* HWY_RESTRICT pixels, std::size_t x)
{
    const Reach reach(row.radius);
    const Factors factors(row, percent);
    Levels levels{};
    for (const std::size_t first = x; x < row.width; ++x) {
        if (x == first || x % kBlock == 0)
            levels = LevelsOf(row, reach, factors, x / kBlock);
        const int luma = row.luma[x];
        const bool white = luma > levels.white || (luma >= levels.black && ExactWhite(row, percent, x));
        std::memset(pixels + 3 * x, white ? 255 : 0, 3);
    }
}

void MoveColumnsFrom(const std::uint8_t* HWY_RESTRICT entering, const std::uint8_t* HWY_RESTRICT leaving,
                     std::uint32_t* HWY_RESTRICT sums, std::uint64_t* HWY_RESTRICT blocks, std::size_t x,
                     std::size_t width)
{
    for (; x < width; ++x) {
        const std::uint32_t change = std::uint32_t{entering[x]} - leaving[x];
        sums[x] += change;
        blocks[x / kBlock] += static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(change)));
    }
}

#if HWY_TARGET == HWY_SCALAR || !HWY_ARCH_X86

void MoveColumns(const std::uint8_t* HWY_RESTRICT entering, const std::uint8_t* HWY_RESTRICT leaving,
                 std::uint32_t* HWY_RESTRICT sums, std::uint64_t* HWY_RESTRICT blocks, std::size_t width)
{
    MoveColumnsFrom(entering, leaving, sums, blocks, 0, width);
}

void BradleyLevels(const BlockRow& row, int percent, std::uint8_t* HWY_RESTRICT /*bits*/,
                   std::uint8_t* HWY_RESTRICT pixels)
{
    SetPrefix(row);
    BradleyFrom(row, percent, pixels, 0);
}

#else

// A vector of bytes holds a block for each lane of 64 bits.
using D8 = hn::ScalableTag<std::uint8_t>;
using D64 = hn::Repartition<std::uint64_t, D8>;
static_assert(sizeof(std::uint64_t) == kBlock);

// The blocks' own sums move by the differences of the rows' sums of eight
// bytes; the columns' by the rows' bytes widened, a quarter of the vector at a time.
void MoveColumns(const std::uint8_t* HWY_RESTRICT entering, const std::uint8_t* HWY_RESTRICT leaving,
                 std::uint32_t* HWY_RESTRICT sums, std::uint64_t* HWY_RESTRICT blocks, std::size_t width)
{
    const D8 d8;
    const D64 d64;
    const hn::Repartition<std::uint32_t, D8> d32;
    const hn::Rebind<std::uint8_t, decltype(d32)> dq;
    const std::size_t step = hn::Lanes(d8), quarter = hn::Lanes(d32);
    std::size_t x = 0;
    for (; x + step <= width; x += step) {
        const auto in = hn::LoadU(d8, entering + x), out = hn::LoadU(d8, leaving + x);
        const auto change = hn::Sub(hn::SumsOf8(in), hn::SumsOf8(out));
        hn::StoreU(hn::Add(hn::LoadU(d64, blocks + x / kBlock), change), d64, blocks + x / kBlock);
        for (std::size_t i = x; i < x + step; i += quarter) {
            const auto columnChange =
                hn::Sub(hn::PromoteTo(d32, hn::LoadU(dq, entering + i)), hn::PromoteTo(d32, hn::LoadU(dq, leaving + i)));
            hn::StoreU(hn::Add(hn::LoadU(d32, sums + i), columnChange), d32, sums + i);
        }
    }
    MoveColumnsFrom(entering, leaving, sums, blocks, x, width);
}

// Each lane's level, a whole number from 0 to 255 in doubles, in all eight bytes of its lane.
template <class DB, class DD>
HWY_INLINE hn::Vec<DB> SpreadLevels(DB d8, DD, hn::Vec<DD> levels)
{
    const hn::Rebind<std::int32_t, DD> d32;
    const hn::Rebind<std::uint64_t, decltype(d32)> d64;
    const auto lanes = hn::PromoteTo(d64, hn::BitCast(hn::RebindToUnsigned<decltype(d32)>(), hn::DemoteTo(d32, levels)));
    alignas(16) static constexpr std::uint8_t kLowBytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8};
    return hn::TableLookupBytes(hn::BitCast(d8, lanes), hn::LoadDup128(d8, kLowBytes));
}

// The pixels of a vector of d8 from x by their blocks' levels; those
// between the levels set exactly, one at a time.
template <class DB>
HWY_INLINE void BradleyStep(DB d8, const BlockRow& row, int percent, const Reach& reach, const Factors& factors,
                            std::uint8_t* HWY_RESTRICT bits, std::uint8_t* HWY_RESTRICT pixels, std::size_t x)
{
    const hn::Repartition<std::uint64_t, DB> d64;
    const hn::Repartition<double, DB> df;
    const hn::RebindToSigned<decltype(d64)> di;
    const std::size_t j = x / kBlock;
    const std::uint64_t* prefix = row.prefix + PaddingFor(row.radius) + j;
    const auto span = [&](std::ptrdiff_t first, std::ptrdiff_t end) {
        return hn::ConvertTo(df, hn::BitCast(di, hn::Sub(hn::LoadU(d64, prefix + end), hn::LoadU(d64, prefix + first))));
    };
    const auto whiteLevel = hn::Min(hn::Mul(hn::Mul(span(reach.outerFirst, reach.outerEnd), hn::LoadU(df, row.leastInverse + j)),
                                       hn::Set(df, factors.white)), hn::Set(df, 255.0));
    const auto blackLevel = hn::Min(hn::Mul(hn::Mul(span(reach.innerFirst, reach.innerEnd), hn::LoadU(df, row.mostInverse + j)),
                                       hn::Set(df, factors.black)), hn::Set(df, 254.0));
    const auto luma = hn::LoadU(d8, row.luma + x);
    const auto sureWhite = hn::Gt(luma, SpreadLevels(d8, df, whiteLevel));
    const auto sureBlack = hn::Lt(luma, SpreadLevels(d8, df, hn::Add(blackLevel, hn::Set(df, 1.0))));
    const auto open = hn::Not(hn::Or(sureWhite, sureBlack));
    auto white = sureWhite;
    if (HWY_UNLIKELY(!hn::AllFalse(d8, open))) {
        hn::StoreMaskBits(d8, sureWhite, bits + x / 8);
        std::uint8_t openBits[hn::MaxLanes(DB()) / 8];
        hn::StoreMaskBits(d8, open, openBits);
        for (std::size_t i = 0; i < hn::Lanes(d8); ++i)
            if (openBits[i / 8] >> (i % 8) & 1)
                SetBit(bits, x + i, ExactWhite(row, percent, x + i));
        white = hn::LoadMaskBits(d8, bits + x / 8);
    }
    const auto level = hn::VecFromMask(d8, white);
    hn::StoreInterleaved3(level, level, level, d8, pixels + 3 * x);
}

// A row's last pixels from x, step(d, x) a vector of d at a time, in
// halves of d down to sixteen pixels; returns where they end.
template <class DB, class Step>
HWY_INLINE std::size_t TailSteps(DB d, Step step, std::size_t x, std::size_t width)
{
    if (x + hn::Lanes(d) <= width) {
        step(d, x);
        x += hn::Lanes(d);
    }
    if constexpr (hn::MaxLanes(DB()) > 16)
        return TailSteps(hn::Half<DB>(), step, x, width);
    else
        return x;
}

void BradleyLevels(const BlockRow& row, int percent, std::uint8_t* HWY_RESTRICT bits,
                   std::uint8_t* HWY_RESTRICT pixels)
{
    SetPrefix(row);
    const Reach reach(row.radius);
    const Factors factors(row, percent);
    const D8 d8;
    const std::size_t step = hn::Lanes(d8), whole = row.width - row.width % step;
    const auto at = [&](auto d, std::size_t x) { BradleyStep(d, row, percent, reach, factors, bits, pixels, x); };
    for (std::size_t x = 0; x < whole; x += step)
        at(d8, x);
    BradleyFrom(row, percent, pixels, TailSteps(d8, at, whole, row.width));
}

#endif // HWY_TARGET == HWY_SCALAR || !HWY_ARCH_X86

} // namespace localblocks::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace localblocks {
// Once for each band: no vector needed.
void SetBlocks(const std::uint32_t* sums, std::uint64_t* blocks, std::size_t width)
{
    std::fill(blocks, blocks + BlocksIn(width), std::uint64_t{0});
    for (std::size_t x = 0; x < width; ++x)
        blocks[x / kBlock] += sums[x];
}

// Each kernel's table of targets beside the call that picks from it.
HWY_EXPORT(MoveColumns);
void MoveColumns(const std::uint8_t* entering, const std::uint8_t* leaving, std::uint32_t* sums,
                 std::uint64_t* blocks, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(MoveColumns)(entering, leaving, sums, blocks, width);
}

HWY_EXPORT(BradleyLevels);
void BradleyLevels(const BlockRow& row, int percent, std::uint8_t* bits, std::uint8_t* pixels)
{
    HWY_DYNAMIC_DISPATCH(BradleyLevels)(row, percent, bits, pixels);
}
} // namespace localblocks
#endif // HWY_ONCE
