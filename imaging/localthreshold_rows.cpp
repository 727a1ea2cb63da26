// The local thresholds' row kernels, compiled once for each instruction set
// Highway knows on this architecture; the best one the machine runs is
// picked at run time. On x86 they run on vectors; elsewhere, and for the
// last pixels of a row, one pixel at a time.
//
// Sauvola's and Wolf's levels hold a square root, and their integer tests
// squares of up to 294 bits, so the vectors weigh the squared sides of
// each pixel's test in doubles, every input an exact integer, and decide a
// pixel only where the sides differ by far more than the rounding of those
// few operations can reach (2^-44 of their size, against a rounding below
// 2^-49); the rare pixels within that margin, ties among them, are decided
// by the integer test of localthreshold_exact.h. So no pixel's level
// depends on a rounding. Sauvola's windows of up to some 91 x 91 pixels
// are first weighed in floats, on bounds wide enough for their rounding,
// and only the vectors of pixels those leave open go to the doubles. Windows whose sums of squares pass 2^32 take them
// from doubles, whose integers are exact up to 2^53.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/localthreshold_rows.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep
#include "hwy/highway.h"

#include <array>
#include <cstring>

#include "imaging/binarize.h"
#include "imaging/localthreshold_rows.h"

HWY_BEFORE_NAMESPACE();
namespace localrows::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using localexact::Window;

// One bit a pixel, the lowest of each byte first.
inline void SetBit(std::uint8_t* HWY_RESTRICT bits, std::size_t x, bool white)
{
    const auto bit = static_cast<std::uint8_t>(1u << (x % 8));
    bits[x / 8] = static_cast<std::uint8_t>(white ? bits[x / 8] | bit : bits[x / 8] & ~bit);
}

// The plain forms, for the pixels a vector would overrun and the targets without them.
void LumaFrom(const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT luma, std::size_t x,
              std::size_t width)
{
    for (; x < width; ++x)
        luma[x] = static_cast<std::uint8_t>(PixelLuma(source[3 * x], source[3 * x + 1], source[3 * x + 2]));
}

void SauvolaFrom(const RowWindows& row, int k, std::uint8_t* HWY_RESTRICT bits, std::size_t x)
{
    for (; x < row.width; ++x)
        SetBit(bits, x, localexact::SauvolaWhite(row.luma[x], row.At(x), k));
}

void WolfFrom(const RowWindows& row, int k, const localexact::WolfExtremes& extremes,
              std::uint8_t* HWY_RESTRICT bits, std::size_t x)
{
    for (; x < row.width; ++x)
        SetBit(bits, x, localexact::WolfWhite(row.luma[x], row.At(x), k, extremes));
}

void BradleyFrom(const RowWindows& row, int percent, std::uint8_t* HWY_RESTRICT bits, std::size_t x)
{
    for (; x < row.width; ++x)
        SetBit(bits, x, localexact::BradleyWhite(row.luma[x], row.At(x), percent));
}

void WidenFrom(const RowWindows& row, localexact::WolfExtremes& extremes, std::size_t x, std::size_t end)
{
    for (; x < end; ++x) {
        const Window window = row.At(x);
        const localexact::Int128 spread = localexact::Spread(window);
        if (localexact::WiderSpread(spread, window.n, extremes))
            extremes = {extremes.least, window.n, spread};
    }
}

void SpreadBitsFrom(const std::uint8_t* HWY_RESTRICT bits, std::uint8_t* HWY_RESTRICT pixels, std::size_t x,
                    std::size_t width)
{
    for (; x < width; ++x)
        std::memset(pixels + 3 * x, (bits[x / 8] >> (x % 8)) & 1 ? 255 : 0, 3);
}

void AddColumnsFrom(const std::uint8_t* HWY_RESTRICT row, std::uint32_t* HWY_RESTRICT sums,
                    std::uint32_t* HWY_RESTRICT squares, std::size_t x, std::size_t width)
{
    for (; x < width; ++x) {
        sums[x] += row[x];
        if (squares)
            squares[x] += std::uint32_t{row[x]} * row[x];
    }
}

// What a row's changes have added up to before the pixel a loop starts at.
struct Carries {
    std::uint32_t sum = 0, square = 0;
    double squareWide = 0;
};

// The prefix sums of changes(x), a pair of a sum's change and a square's,
// added to the prefixes (kAdd) or put in their place.
template <bool kAdd, class Changes>
void PrefixFrom(Changes changes, const Prefixes& prefixes, std::size_t x, std::size_t width, Carries carries)
{
    const auto put = [](auto& to, auto value) { to = kAdd ? to + value : value; };
    for (; x < width; ++x) {
        const auto [sum, square] = changes(x);
        carries.sum += sum;
        put(prefixes.sums[x + 1], carries.sum);
        carries.square += square;
        if (prefixes.squares)
            put(prefixes.squares[x + 1], carries.square);
        carries.squareWide += static_cast<double>(static_cast<std::int32_t>(square));
        if (prefixes.squaresWide)
            put(prefixes.squaresWide[x + 1], carries.squareWide);
    }
}

// A row's changes to the column sums: one row entering them and another leaving.
HWY_INLINE auto RowChanges(const std::uint8_t* HWY_RESTRICT entering, const std::uint8_t* HWY_RESTRICT leaving)
{
    return [=](std::size_t x) {
        const std::uint32_t in = entering[x], out = leaving[x];
        return std::pair{in - out, in * in - out * out};
    };
}

// Column sums as the changes from nothing.
HWY_INLINE auto ColumnChanges(const std::uint32_t* HWY_RESTRICT sums, const std::uint32_t* HWY_RESTRICT squares)
{
    return [=](std::size_t x) { return std::pair{sums[x], squares ? squares[x] : 0u}; };
}

#if HWY_TARGET == HWY_SCALAR || !HWY_ARCH_X86

void Luma(const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT luma, std::size_t width)
{
    LumaFrom(source, luma, 0, width);
}

void AddColumns(const std::uint8_t* HWY_RESTRICT row, std::uint32_t* HWY_RESTRICT sums,
                std::uint32_t* HWY_RESTRICT squares, std::size_t width)
{
    AddColumnsFrom(row, sums, squares, 0, width);
}

void MovePrefix(const std::uint8_t* HWY_RESTRICT entering, const std::uint8_t* HWY_RESTRICT leaving,
                const Prefixes& prefixes, std::size_t width)
{
    PrefixFrom<true>(RowChanges(entering, leaving), prefixes, 0, width, {});
}

void SetPrefix(const std::uint32_t* HWY_RESTRICT sums, const std::uint32_t* HWY_RESTRICT squares,
               const Prefixes& prefixes, std::size_t width)
{
    PrefixFrom<false>(ColumnChanges(sums, squares), prefixes, 0, width, {});
}

void SauvolaLevels(const RowWindows& row, int k, std::uint8_t* HWY_RESTRICT bits)
{
    SauvolaFrom(row, k, bits, 0);
}

void WolfLevels(const RowWindows& row, int k, const localexact::WolfExtremes& extremes,
                std::uint8_t* HWY_RESTRICT bits)
{
    WolfFrom(row, k, extremes, bits, 0);
}

void BradleyLevels(const RowWindows& row, int percent, std::uint8_t* HWY_RESTRICT bits)
{
    BradleyFrom(row, percent, bits, 0);
}

void WidenSpread(const RowWindows& row, localexact::WolfExtremes& extremes)
{
    WidenFrom(row, extremes, 0, row.width);
}

void SpreadBits(const std::uint8_t* HWY_RESTRICT bits, std::uint8_t* HWY_RESTRICT pixels, std::size_t width)
{
    SpreadBitsFrom(bits, pixels, 0, width);
}

#else

#include "imaging/pixels-inl.h"

// floor(x / 1000) for 0 <= x <= 255000: (x >> 3) * 67109 stays below 2^31,
// and 67109 / 2^23 exceeds 1 / 125 by too little to reach the next integer.
template <class V32>
HWY_INLINE V32 Thousandths(V32 x)
{
    const hn::DFromV<V32> d32;
    return hn::ShiftRight<23>(hn::Mul(hn::ShiftRight<3>(x), hn::Set(d32, 67109)));
}

// PixelLuma as (s - c) / 1000 (binarize.h's 32-bit form), four pixels a block.
template <class D8>
HWY_INLINE void LumaStep(D8 d8, const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT luma)
{
    const hn::Repartition<std::int16_t, D8> d16;
    const hn::Repartition<std::int32_t, D8> d32;
    const hn::Rebind<std::uint8_t, decltype(d32)> dl;
    hn::Vec<decltype(d16)> rg, b;
    SplitBlocks(d8, LoadBlocks(d8, source), rg, b);
    const auto sum = WeightedSum(rg, b, luma32::kRed, luma32::kGreen, luma32::kBlue);
    const auto carry = WeightedSum(rg, b, luma32::kCarryRed, luma32::kCarryGreen, -luma32::kCarryBlue);
    const auto minus_c = hn::VecFromMask(d32, hn::Gt(carry, hn::Zero(d32))); // -1 where c = 1
    hn::StoreU(hn::DemoteTo(dl, Thousandths(hn::Add(sum, minus_c))), dl, luma);
}

void Luma(const std::uint8_t* HWY_RESTRICT source, std::uint8_t* HWY_RESTRICT luma, std::size_t width)
{
    const hn::ScalableTag<std::uint8_t> d8;
    const std::size_t step = PixelsPerStep(d8);
    constexpr std::size_t kPixelsAlone = (kSlack + 2) / 3; // whose bytes a step would read past
    std::size_t x = 0;
    for (; x + step + kPixelsAlone <= width; x += step)
        LumaStep(d8, source + 3 * x, luma + x);
    LumaFrom(source, luma, x, width);
}

// Lanes per 16-byte block, and whether a vector of them holds n blocks.
template <class D>
constexpr std::size_t kPerBlock = 16 / sizeof(hn::TFromD<D>);
template <class D>
constexpr bool HasBlocks(std::size_t n)
{
    return hn::MaxLanes(D()) == n * kPerBlock<D>;
}

// Lane i of the result from lane index[i] of v, the indices chosen by lane.
template <class D, class Index>
HWY_INLINE hn::Vec<D> Permuted(D d, hn::Vec<D> v, Index index)
{
    using TI = hwy::MakeSigned<hn::TFromD<D>>;
    static constexpr auto kIndices = [index] {
        std::array<TI, hn::MaxLanes(D())> indices{};
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<TI>(index(i));
        return indices;
    }();
    return hn::TableLookupLanes(v, hn::SetTableIndices(d, kIndices.data()));
}

// The blocks of a vector of four moved up by kBlocks, zeros below them.
template <std::size_t kBlocks, class D>
HWY_INLINE hn::Vec<D> BlocksUp(D d, hn::Vec<D> v)
{
    constexpr std::size_t kShift = kBlocks * kPerBlock<D>;
    const auto moved = Permuted(d, v, [](std::size_t i) { return i >= kShift ? i - kShift : 0; });
    return hn::IfThenElseZero(hn::Not(hn::FirstN(d, kShift)), moved);
}

// Each lane plus all lanes before it; vectors of one, two or four blocks.
template <class D>
HWY_INLINE hn::Vec<D> RunningSum(D d, hn::Vec<D> v)
{
    v = hn::Add(v, hn::ShiftLeftLanes<1>(d, v));
    if constexpr (kPerBlock<D> == 4)
        v = hn::Add(v, hn::ShiftLeftLanes<2>(d, v));
    if constexpr (HasBlocks<D>(2))
        v = hn::Add(v, hn::ConcatLowerLower(d, hn::Broadcast<kPerBlock<D> - 1>(v), hn::Zero(d)));
    if constexpr (HasBlocks<D>(4)) {
        const auto totals = hn::Broadcast<kPerBlock<D> - 1>(v);
        const auto twoBlocks = hn::Add(totals, BlocksUp<1>(d, totals));
        v = hn::Add(v, hn::Sub(hn::Add(twoBlocks, BlocksUp<2>(d, twoBlocks)), totals));
    }
    return v;
}

// The last lane in every lane.
template <class D>
HWY_INLINE hn::Vec<D> LastLane(D d, hn::Vec<D> v)
{
    if constexpr (HasBlocks<D>(4))
        return Permuted(d, v, [](std::size_t) { return hn::MaxLanes(D()) - 1; });
    const auto last = hn::Broadcast<kPerBlock<D> - 1>(v);
    if constexpr (HasBlocks<D>(2))
        return hn::ConcatUpperUpper(d, last, last);
    else
        return last;
}

template <bool kSquares>
HWY_INLINE std::size_t AddColumnSteps(const std::uint8_t* HWY_RESTRICT row, std::uint32_t* HWY_RESTRICT sums,
                                      std::uint32_t* HWY_RESTRICT squares, std::size_t width)
{
    const hn::ScalableTag<std::uint32_t> d32;
    const hn::Rebind<std::uint8_t, decltype(d32)> d8;
    const std::size_t step = hn::Lanes(d32);
    std::size_t x = 0;
    for (; x + step <= width; x += step) {
        const auto in = hn::PromoteTo(d32, hn::LoadU(d8, row + x));
        hn::StoreU(hn::Add(hn::LoadU(d32, sums + x), in), d32, sums + x);
        if constexpr (kSquares)
            hn::StoreU(hn::Add(hn::LoadU(d32, squares + x), hn::Mul(in, in)), d32, squares + x);
    }
    return x;
}

void AddColumns(const std::uint8_t* HWY_RESTRICT row, std::uint32_t* HWY_RESTRICT sums,
                std::uint32_t* HWY_RESTRICT squares, std::size_t width)
{
    const std::size_t x = squares ? AddColumnSteps<true>(row, sums, squares, width)
                                  : AddColumnSteps<false>(row, sums, squares, width);
    AddColumnsFrom(row, sums, squares, x, width);
}

enum class SquaresIn { None, Narrow, Wide };

// The running sum of a step's changes into prefix, added to what it holds
// (kAdd) or put in its place, with carry, what the steps before it added
// up to. The carry takes each step's own total, summed apart from it, so
// that it waits on one addition from step to step.
template <bool kAdd, class D>
HWY_INLINE void PutRunning(D d, hn::Vec<D> change, hn::Vec<D>& carry, hn::TFromD<D>* HWY_RESTRICT prefix)
{
    const auto sum = RunningSum(d, change);
    const auto value = hn::Add(sum, carry);
    hn::StoreU(kAdd ? hn::Add(hn::LoadU(d, prefix), value) : value, d, prefix);
    carry = hn::Add(carry, LastLane(d, sum));
}

// The same for changes of squares in 32-bit lanes into prefix sums in
// doubles, each half of the lanes made doubles before it is summed.
template <bool kAdd, class D, class DW>
HWY_INLINE void PutRunningWide(D d, hn::Vec<D> change, DW dw, hn::Vec<DW>& carry, double* HWY_RESTRICT prefix)
{
    const hn::RebindToSigned<D> di;
    const hn::Half<decltype(di)> dh;
    const auto signedChange = hn::BitCast(di, change);
    PutRunning<kAdd>(dw, hn::PromoteTo(dw, hn::LowerHalf(dh, signedChange)), carry, prefix);
    PutRunning<kAdd>(dw, hn::PromoteTo(dw, hn::UpperHalf(dh, signedChange)), carry, prefix + hn::Lanes(dw));
}

// A vector of pixels a step, their changes as changes(d, x, sum, square)
// gives them, into the prefix sums: added to them (kAdd) or put in their place.
template <SquaresIn kSquares, bool kAdd, class Changes>
HWY_INLINE std::size_t PrefixSteps(Changes changes, const Prefixes& prefixes, std::size_t width, Carries& carries)
{
    const hn::ScalableTag<std::uint32_t> d;
    const hn::Rebind<double, hn::Half<decltype(d)>> dw;
    // Held apart from prefixes, which the stores might otherwise be taken to change.
    std::uint32_t* HWY_RESTRICT sums = prefixes.sums;
    std::uint32_t* HWY_RESTRICT squares = prefixes.squares;
    double* HWY_RESTRICT squaresWide = prefixes.squaresWide;
    const std::size_t step = hn::Lanes(d);
    auto sumCarry = hn::Zero(d), squareCarry = hn::Zero(d);
    auto wideCarry = hn::Zero(dw);
    std::size_t x = 0;
    for (; x + step <= width; x += step) {
        hn::Vec<decltype(d)> sumChange, squareChange;
        changes(d, x, sumChange, squareChange);
        PutRunning<kAdd>(d, sumChange, sumCarry, sums + x + 1);
        if constexpr (kSquares == SquaresIn::Narrow)
            PutRunning<kAdd>(d, squareChange, squareCarry, squares + x + 1);
        else if constexpr (kSquares == SquaresIn::Wide)
            PutRunningWide<kAdd>(d, squareChange, dw, wideCarry, squaresWide + x + 1);
    }
    carries = {hn::GetLane(sumCarry), hn::GetLane(squareCarry), hn::GetLane(wideCarry)};
    return x;
}

// PrefixSteps on the kind of squares the prefixes take, then the rest one pixel at a time.
template <bool kAdd, class Changes, class ScalarChanges>
HWY_INLINE void AllPrefix(Changes changes, ScalarChanges scalarChanges, const Prefixes& prefixes, std::size_t width)
{
    Carries carries;
    std::size_t x = 0;
    if (prefixes.squaresWide)
        x = PrefixSteps<SquaresIn::Wide, kAdd>(changes, prefixes, width, carries);
    else if (prefixes.squares)
        x = PrefixSteps<SquaresIn::Narrow, kAdd>(changes, prefixes, width, carries);
    else
        x = PrefixSteps<SquaresIn::None, kAdd>(changes, prefixes, width, carries);
    PrefixFrom<kAdd>(scalarChanges, prefixes, x, width, carries);
}

void MovePrefix(const std::uint8_t* HWY_RESTRICT entering, const std::uint8_t* HWY_RESTRICT leaving,
                const Prefixes& prefixes, std::size_t width)
{
    const auto changes = [&](auto d, std::size_t x, auto& sum, auto& square) {
        const hn::Rebind<std::uint8_t, decltype(d)> d8;
        const auto in = hn::PromoteTo(d, hn::LoadU(d8, entering + x));
        const auto out = hn::PromoteTo(d, hn::LoadU(d8, leaving + x));
        sum = hn::Sub(in, out);
        square = hn::Sub(hn::Mul(in, in), hn::Mul(out, out));
    };
    AllPrefix<true>(changes, RowChanges(entering, leaving), prefixes, width);
}

void SetPrefix(const std::uint32_t* HWY_RESTRICT sums, const std::uint32_t* HWY_RESTRICT squares,
               const Prefixes& prefixes, std::size_t width)
{
    const auto changes = [&](auto d, std::size_t x, auto& sum, auto& square) {
        sum = hn::LoadU(d, sums + x);
        square = squares ? hn::LoadU(d, squares + x) : hn::Zero(d);
    };
    AllPrefix<false>(changes, ColumnChanges(sums, squares), prefixes, width);
}

// A lane of doubles for each pixel of a step, and the narrower lanes its inputs come in.
using D64 = hn::ScalableTag<double>;
using DI32 = hn::Rebind<std::int32_t, D64>;
using DU32 = hn::Rebind<std::uint32_t, D64>;
using DU8 = hn::Rebind<std::uint8_t, D64>;

// The integers of one step's windows, each exactly a double.
struct StepWindows {
    hn::Vec<D64> luma, n, sum, spread;
};

// With kWide, the sums of squares come exact from doubles, and n squares -
// sum^2 may pass 2^53: it is formed from sum^2 split into its rounded value
// and the rest (exact, by a fused multiply-add), so that it is off by at
// most 2^-52 of itself plus 2^-44, and made a whole number again below
// 2^40, where that is less than half of 1.
template <bool kWide>
HWY_INLINE StepWindows WindowsAt(const RowWindows& row, std::size_t x)
{
    const D64 d;
    const DI32 di;
    const DU32 du;
    const auto difference = [&](const std::uint32_t* prefix) {
        return hn::Sub(hn::LoadU(du, prefix + x + row.span), hn::LoadU(du, prefix + x));
    };
    const auto luma = hn::PromoteTo(d, hn::PromoteTo(di, hn::LoadU(DU8(), row.luma + x)));
    const auto n = hn::Mul(hn::PromoteTo(d, hn::BitCast(di, hn::LoadU(du, row.columns + x))),
                           hn::Set(d, static_cast<double>(row.rows)));
    const auto sum = hn::PromoteTo(d, hn::BitCast(di, difference(row.sumPrefix)));
    if constexpr (kWide) {
        const auto squares =
            hn::Sub(hn::LoadU(d, row.squarePrefixWide + x + row.span), hn::LoadU(d, row.squarePrefixWide + x));
        const auto sumSquared = hn::Mul(sum, sum);
        const auto rest = hn::MulSub(sum, sum, sumSquared);
        const auto spread = hn::Sub(hn::MulSub(n, squares, sumSquared), rest);
        const auto small = hn::Lt(spread, hn::Set(d, 0x1p40));
        return {luma, n, sum, hn::IfThenElse(small, hn::Round(spread), spread)};
    } else {
        // A sum of squares may reach 2^31, where its lane reads negative.
        auto squares = hn::PromoteTo(d, hn::BitCast(di, difference(row.squarePrefix)));
        squares = hn::Add(squares, hn::IfThenElseZero(hn::Lt(squares, hn::Zero(d)), hn::Set(d, 4294967296.0)));
        // n squares and sum^2 are below 2^48, so n squares - sum^2 is exact.
        return {luma, n, sum, hn::MulSub(n, squares, hn::Mul(sum, sum))};
    }
}

// For left, right >= 0: white where left beats right beyond the margin,
// undecided where neither beats the other by that much; black where black
// is set, whatever the two sides. right is weighed times scale, a power of 2.
struct Verdict {
    hn::Mask<D64> white, undecided;
};

HWY_INLINE Verdict Weigh(hn::Vec<D64> left, hn::Vec<D64> right, hn::Mask<D64> black, double scale)
{
    const D64 d;
    constexpr double kMargin = 0x1p-44;
    const auto white = hn::Gt(hn::Mul(left, hn::Set(d, 1 - kMargin)), hn::Mul(right, hn::Set(d, (1 + kMargin) * scale)));
    const auto below = hn::Lt(hn::Mul(left, hn::Set(d, 1 + kMargin)), hn::Mul(right, hn::Set(d, (1 - kMargin) * scale)));
    return {hn::AndNot(black, white), hn::AndNot(black, hn::Not(hn::Or(white, below)))};
}

// The bits of a row's steps, at least eight pixels at a time, from
// white(x), the mask of the Lanes(d) pixels from x; returns where they end.
template <class D, class White>
HWY_INLINE std::size_t StepBits(D d, std::size_t width, std::uint8_t* HWY_RESTRICT bits, White white,
                                std::size_t x = 0)
{
    const std::size_t step = hn::Lanes(d);
    if (step >= 8) {
        for (; x + step <= width; x += step)
            hn::StoreMaskBits(d, white(x), bits + x / 8);
        return x;
    }
    for (; x + 8 <= width; x += 8) {
        unsigned byte = 0;
        for (std::size_t i = 0; i < 8; i += step) {
            std::uint8_t part[8];
            hn::StoreMaskBits(d, white(x + i), part);
            byte |= (part[0] & ((1u << step) - 1)) << i;
        }
        bits[x / 8] = static_cast<std::uint8_t>(byte);
    }
    return x;
}

// The mask of the pixels from x that exact(i) finds white.
template <class Exact>
HWY_NOINLINE hn::Mask<D64> ExactMask(std::size_t x, Exact exact)
{
    const D64 d;
    double lanes[hn::MaxLanes(D64())];
    for (std::size_t i = 0; i < hn::Lanes(d); ++i)
        lanes[i] = exact(x + i) ? 1 : 0;
    return hn::Gt(hn::LoadU(d, lanes), hn::Zero(d));
}

// As SauvolaWhite: b = 1000 n L - (1000 - k) sum, black where b <= 0 (b is
// exact), else white where (128 n b)^2 > (k sum)^2 D, weighed as
// (n b)^2 against (k sum)^2 D / 2^14.
template <bool kWide>
HWY_INLINE hn::Mask<D64> SauvolaStep(const RowWindows& row, int k, std::size_t at)
{
    const D64 d;
    const StepWindows w = WindowsAt<kWide>(row, at);
    const auto b = hn::MulSub(hn::Mul(w.n, w.luma), hn::Set(d, 1000.0), hn::Mul(w.sum, hn::Set(d, 1000.0 - k)));
    const auto nb = hn::Mul(w.n, b);
    const auto scaledSum = hn::Mul(w.sum, hn::Set(d, k));
    const Verdict verdict =
        Weigh(hn::Mul(nb, nb), hn::Mul(hn::Mul(scaledSum, scaledSum), w.spread), hn::Le(b, hn::Zero(d)), 0x1p-14);
    if (HWY_UNLIKELY(!hn::AllFalse(d, verdict.undecided)))
        return ExactMask(at, [&](std::size_t i) { return localexact::SauvolaWhite(row.luma[i], row.At(i), k); });
    return verdict.white;
}

template <bool kWide>
HWY_INLINE std::size_t SauvolaSteps(const RowWindows& row, int k, std::uint8_t* HWY_RESTRICT bits, std::size_t x)
{
    return StepBits(D64(), row.width, bits, [&](std::size_t at) { return SauvolaStep<kWide>(row, k, at); }, x);
}

// Windows whose 1000 n L stays below 2^31 (some 91 x 91 pixels) are
// weighed first in floats, twice as many pixels a vector as doubles.
constexpr std::size_t kMostForFloats = 0x7FFFFFFF / 254000;

using DF = hn::ScalableTag<float>;
using DFI = hn::Rebind<std::int32_t, DF>;
using DFU = hn::Rebind<std::uint32_t, DF>;
using DF8 = hn::Rebind<std::uint8_t, DF>;

// The doubles' verdicts on the pixels of a vector of floats from x.
HWY_NOINLINE hn::Mask<DF> SauvolaByDoubles(const RowWindows& row, int k, std::size_t x)
{
    const DF df;
    const D64 d;
    float lanes[hn::MaxLanes(DF())];
    for (std::size_t j = 0; j < hn::Lanes(df); j += hn::Lanes(d)) {
        double part[hn::MaxLanes(D64())];
        hn::StoreU(hn::IfThenElseZero(SauvolaStep<false>(row, k, x + j), hn::Set(d, 1.0)), d, part);
        for (std::size_t i = 0; i < hn::Lanes(d); ++i)
            lanes[j + i] = static_cast<float>(part[i]);
    }
    return hn::Gt(hn::LoadU(df, lanes), hn::Zero(df));
}

// The same test in floats, over bounds rather than values: b is exact in
// 32-bit lanes and so are n and the sum, while D = n squares - sum^2 is off
// by less than 2^-22 n squares and every product by a few 2^-24 of itself.
// A pixel is decided where its sides part by more than 2^-20 n squares in
// D and 2^-18 of each side; the rest, few but for windows whose D is
// tiny beside n squares, go to the doubles.
HWY_INLINE hn::Mask<DF> SauvolaFloatStep(const RowWindows& row, int k, std::size_t at)
{
    const DF df;
    const DFI di;
    const DFU du;
    const auto n = hn::Mul(hn::BitCast(di, hn::LoadU(du, row.columns + at)),
                           hn::Set(di, static_cast<std::int32_t>(row.rows)));
    const auto luma = hn::PromoteTo(di, hn::LoadU(DF8(), row.luma + at));
    const auto sum = hn::BitCast(di, hn::Sub(hn::LoadU(du, row.sumPrefix + at + row.span),
                                             hn::LoadU(du, row.sumPrefix + at)));
    const auto b = hn::Sub(hn::Mul(hn::Mul(n, luma), hn::Set(di, 1000)), hn::Mul(sum, hn::Set(di, 1000 - k)));
    const auto squares = hn::Sub(hn::LoadU(du, row.squarePrefix + at + row.span), hn::LoadU(du, row.squarePrefix + at));
    const auto squaresF = hn::MulAdd(hn::ConvertTo(df, hn::BitCast(di, hn::ShiftRight<16>(squares))),
                                     hn::Set(df, 65536.0f),
                                     hn::ConvertTo(df, hn::BitCast(di, hn::And(squares, hn::Set(du, 0xFFFF)))));
    const auto nF = hn::ConvertTo(df, n), sumF = hn::ConvertTo(df, sum);
    const auto nSquares = hn::Mul(nF, squaresF);
    const auto spread = hn::NegMulAdd(sumF, sumF, nSquares);
    const auto slack = hn::Mul(nSquares, hn::Set(df, 0x1p-20f));
    const auto nb = hn::Mul(nF, hn::ConvertTo(df, b));
    const auto left = hn::Mul(nb, nb);
    const auto scaledSum = hn::Mul(sumF, hn::Set(df, static_cast<float>(k)));
    const auto right = hn::Mul(scaledSum, scaledSum);
    constexpr float kMargin = 0x1p-18f;
    const auto white = hn::Gt(hn::Mul(left, hn::Set(df, 1 - kMargin)),
                              hn::Mul(hn::Mul(right, hn::Add(spread, slack)), hn::Set(df, (1 + kMargin) * 0x1p-14f)));
    const auto below = hn::Lt(hn::Mul(left, hn::Set(df, 1 + kMargin)),
                              hn::Mul(hn::Mul(right, hn::Sub(spread, slack)), hn::Set(df, (1 - kMargin) * 0x1p-14f)));
    const auto positive = hn::RebindMask(df, hn::Gt(b, hn::Zero(di)));
    if (HWY_UNLIKELY(!hn::AllFalse(df, hn::AndNot(hn::Or(white, below), positive))))
        return SauvolaByDoubles(row, k, at);
    return hn::And(positive, white);
}

void SauvolaLevels(const RowWindows& row, int k, std::uint8_t* HWY_RESTRICT bits)
{
    std::size_t x = 0;
    if (row.squarePrefixWide)
        x = SauvolaSteps<true>(row, k, bits, x);
    else {
        if (row.span * row.rows <= kMostForFloats)
            x = StepBits(DF(), row.width, bits, [&](std::size_t at) { return SauvolaFloatStep(row, k, at); });
        x = SauvolaSteps<false>(row, k, bits, x);
    }
    SauvolaFrom(row, k, bits, x);
}

// As WolfWhite: a = 1000 n L - (1000 - k) sum - k M n, black where a <= 0,
// else white where (n a)^2 D* > (c n*)^2 D, c = k (sum - M n). With every
// window flat (D* = 0) only a's sign counts.
template <bool kWide>
HWY_INLINE std::size_t WolfSteps(const RowWindows& row, int k, const localexact::WolfExtremes& extremes,
                                 std::uint8_t* HWY_RESTRICT bits)
{
    const D64 d;
    const bool flat = extremes.spread == 0;
    const auto widest = hn::Set(d, flat ? 1.0 : static_cast<double>(extremes.spread));
    const auto widestN = hn::Set(d, flat ? 0.0 : static_cast<double>(extremes.n));
    const auto least = hn::Set(d, extremes.least);
    return StepBits(d, row.width, bits, [&](std::size_t at) {
        const StepWindows w = WindowsAt<kWide>(row, at);
        const auto leastSum = hn::Mul(least, w.n);
        const auto a = hn::Sub(hn::Mul(hn::Mul(w.n, w.luma), hn::Set(d, 1000.0)),
                               hn::MulAdd(w.sum, hn::Set(d, 1000.0 - k), hn::Mul(leastSum, hn::Set(d, k))));
        const auto c = hn::Mul(hn::Sub(w.sum, leastSum), hn::Set(d, k));
        const auto na = hn::Mul(w.n, a);
        const auto cn = hn::Mul(c, widestN);
        const Verdict verdict =
            Weigh(hn::Mul(hn::Mul(na, na), widest), hn::Mul(hn::Mul(cn, cn), w.spread), hn::Le(a, hn::Zero(d)), 1);
        if (HWY_UNLIKELY(!hn::AllFalse(d, verdict.undecided)))
            return ExactMask(at, [&](std::size_t i) {
                return localexact::WolfWhite(row.luma[i], row.At(i), k, extremes);
            });
        return verdict.white;
    });
}

void WolfLevels(const RowWindows& row, int k, const localexact::WolfExtremes& extremes,
                std::uint8_t* HWY_RESTRICT bits)
{
    const std::size_t x = row.squarePrefixWide ? WolfSteps<true>(row, k, extremes, bits)
                                               : WolfSteps<false>(row, k, extremes, bits);
    WolfFrom(row, k, extremes, bits, x);
}

// L (100 n) > sum (100 - t) in 64-bit products of 32-bit lanes, even and odd lanes apart.
void BradleyLevels(const RowWindows& row, int percent, std::uint8_t* HWY_RESTRICT bits)
{
    const hn::ScalableTag<std::uint32_t> d32;
    const hn::Repartition<std::uint64_t, decltype(d32)> d64;
    const hn::Repartition<std::int64_t, decltype(d32)> di64;
    const hn::Rebind<std::uint8_t, decltype(d32)> d8;
    const auto odd = [&](auto v) { return hn::BitCast(d32, hn::ShiftRight<32>(hn::BitCast(d64, v))); };
    const auto above = [&](auto left, auto right) {
        return hn::BitCast(d32, hn::VecFromMask(di64, hn::Gt(hn::BitCast(di64, left), hn::BitCast(di64, right))));
    };
    const auto scale = hn::Set(d32, 100 * row.rows);
    const auto share = hn::Set(d32, static_cast<std::uint32_t>(100 - percent));
    const std::size_t x = StepBits(d32, row.width, bits, [&](std::size_t at) {
        const auto luma = hn::PromoteTo(d32, hn::LoadU(d8, row.luma + at));
        const auto n100 = hn::Mul(hn::LoadU(d32, row.columns + at), scale);
        const auto sum = hn::Sub(hn::LoadU(d32, row.sumPrefix + at + row.span), hn::LoadU(d32, row.sumPrefix + at));
        const auto even = above(hn::MulEven(luma, n100), hn::MulEven(sum, share));
        const auto odds = above(hn::MulEven(odd(luma), odd(n100)), hn::MulEven(odd(sum), share));
        return hn::MaskFromVec(hn::OddEven(odds, even));
    });
    BradleyFrom(row, percent, bits, x);
}

// D against n^2 times the widest D / n^2 yet, to pass over the windows that
// cannot be wider than extremes' (its own figure less 2^-40, against a
// rounding below 2^-49).
template <bool kWide>
HWY_INLINE std::size_t WidenSteps(const RowWindows& row, localexact::WolfExtremes& extremes)
{
    const D64 d;
    const std::size_t step = hn::Lanes(d);
    const auto bar = [&] {
        const double n = static_cast<double>(extremes.n);
        return hn::Set(d, static_cast<double>(extremes.spread) / (n * n) * (1 - 0x1p-40));
    };
    auto widest = bar();
    std::size_t x = 0;
    for (; x + step <= row.width; x += step) {
        const StepWindows w = WindowsAt<kWide>(row, x);
        if (HWY_UNLIKELY(!hn::AllFalse(d, hn::Gt(w.spread, hn::Mul(widest, hn::Mul(w.n, w.n)))))) {
            WidenFrom(row, extremes, x, x + step);
            widest = bar();
        }
    }
    return x;
}

void WidenSpread(const RowWindows& row, localexact::WolfExtremes& extremes)
{
    const std::size_t x = row.squarePrefixWide ? WidenSteps<true>(row, extremes) : WidenSteps<false>(row, extremes);
    WidenFrom(row, extremes, x, row.width);
}

// A vector's worth of pixels from as many bits, each bit made a byte of 0 or 255.
void SpreadBits(const std::uint8_t* HWY_RESTRICT bits, std::uint8_t* HWY_RESTRICT pixels, std::size_t width)
{
    const hn::ScalableTag<std::uint8_t> d;
    const std::size_t step = hn::Lanes(d);
    std::size_t x = 0;
    for (; x + step <= width; x += step) {
        const auto level = hn::VecFromMask(d, hn::LoadMaskBits(d, bits + x / 8));
        hn::StoreInterleaved3(level, level, level, d, pixels + 3 * x);
    }
    SpreadBitsFrom(bits, pixels, x, width);
}

#endif // HWY_TARGET == HWY_SCALAR || !HWY_ARCH_X86

} // namespace localrows::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace localrows {
HWY_EXPORT(Luma);
HWY_EXPORT(AddColumns);
HWY_EXPORT(MovePrefix);
HWY_EXPORT(SetPrefix);
HWY_EXPORT(SauvolaLevels);
HWY_EXPORT(WolfLevels);
HWY_EXPORT(BradleyLevels);
HWY_EXPORT(WidenSpread);
HWY_EXPORT(SpreadBits);

void Luma(const std::uint8_t* source, std::uint8_t* luma, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(Luma)(source, luma, width);
}

void AddColumns(const std::uint8_t* row, std::uint32_t* sums, std::uint32_t* squares, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(AddColumns)(row, sums, squares, width);
}

void MovePrefix(const std::uint8_t* entering, const std::uint8_t* leaving, const Prefixes& prefixes,
                std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(MovePrefix)(entering, leaving, prefixes, width);
}

void SetPrefix(const std::uint32_t* sums, const std::uint32_t* squares, const Prefixes& prefixes, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(SetPrefix)(sums, squares, prefixes, width);
}

void SauvolaLevels(const RowWindows& row, int kThousandths, std::uint8_t* bits)
{
    HWY_DYNAMIC_DISPATCH(SauvolaLevels)(row, kThousandths, bits);
}

void WolfLevels(const RowWindows& row, int kThousandths, const localexact::WolfExtremes& extremes,
                std::uint8_t* bits)
{
    HWY_DYNAMIC_DISPATCH(WolfLevels)(row, kThousandths, extremes, bits);
}

void BradleyLevels(const RowWindows& row, int percent, std::uint8_t* bits)
{
    HWY_DYNAMIC_DISPATCH(BradleyLevels)(row, percent, bits);
}

void WidenSpread(const RowWindows& row, localexact::WolfExtremes& extremes)
{
    HWY_DYNAMIC_DISPATCH(WidenSpread)(row, extremes);
}

void SpreadBits(const std::uint8_t* bits, std::uint8_t* pixels, std::size_t width)
{
    HWY_DYNAMIC_DISPATCH(SpreadBits)(bits, pixels, width);
}
} // namespace localrows
#endif // HWY_ONCE
