#pragma once

// The row kernels of the local thresholds, on the widest vector
// instructions the machine has (the header has none of them): a row's
// luminance, the prefix sums along the row of the column sums over the
// window's rows, moved on a row at a time, and each method's decision for
// a row of pixels from those. Sums are kept modulo 2^32, so the difference of two prefix sums is
// a window's exact sum wherever that sum is below 2^32; the callers keep
// their windows small enough for that.

#include <cstddef>
#include <cstdint>

#include "imaging/localthreshold_exact.h"

namespace localrows {

// PixelLuma of each of width pixels (3 bytes each, blue, green, red).
void Luma(const std::uint8_t* source, std::uint8_t* luma, std::size_t width);

// sums[x] += row[x] and squares[x] += row[x]^2 (squares may be null).
void AddColumns(const std::uint8_t* row, std::uint32_t* sums, std::uint32_t* squares, std::size_t width);

// The prefix sums along a row of the column sums over the window's rows,
// moved on by a row without the column sums themselves: for every i <
// width, sums[i + 1] gains the sum of entering[j] - leaving[j] over j <= i,
// and squares[i + 1] (or squaresWide[i + 1], in doubles, exact below 2^53)
// that of their squares; sums[0] and what lies past width are left alone.
// Either square prefix may be null, and both are where the method needs
// no squares.
struct Prefixes {
    std::uint32_t* sums;
    std::uint32_t* squares;
    double* squaresWide;
};
void MovePrefix(const std::uint8_t* entering, const std::uint8_t* leaving, const Prefixes& prefixes,
                std::size_t width);

// The prefix sums of the column sums themselves (squares may be null): for
// every i < width, prefixes.sums[i + 1] = sums[0] + ... + sums[i], and the
// same for the squares; prefixes.sums[0] is left alone, 0. Each column's
// sum of squares is below 2^31 where squaresWide takes them.
void SetPrefix(const std::uint32_t* sums, const std::uint32_t* squares, const Prefixes& prefixes,
               std::size_t width);

// A row's windows: pixel x's sum is sumPrefix[x + span] - sumPrefix[x] and
// its sum of squares likewise, from squarePrefix or, for windows whose sums
// of squares reach 2^32, from the exact integers of squarePrefixWide (one
// of the two is null, or both where the method needs no squares), its n
// columns[x] * rows.
struct RowWindows {
    const std::uint8_t* luma;
    const std::uint32_t* sumPrefix;
    const std::uint32_t* squarePrefix;
    const double* squarePrefixWide;
    const std::uint32_t* columns;
    std::size_t span;
    std::uint32_t rows;
    std::size_t width;

    localexact::Window At(std::size_t x) const
    {
        std::int64_t squares = 0;
        if (squarePrefix)
            squares = squarePrefix[x + span] - squarePrefix[x];
        else if (squarePrefixWide)
            squares = static_cast<std::int64_t>(squarePrefixWide[x + span] - squarePrefixWide[x]);
        return {std::int64_t{columns[x]} * rows, sumPrefix[x + span] - sumPrefix[x], squares};
    }
};

// Each pixel's level into bits, one a pixel, the lowest of each byte
// first, set where the pixel is white. The windows' sums must be below
// 2^31 for Sauvola and Wolf, 2^32 for Bradley.
void SauvolaLevels(const RowWindows& row, int kThousandths, std::uint8_t* bits);
void WolfLevels(const RowWindows& row, int kThousandths, const localexact::WolfExtremes& extremes,
                std::uint8_t* bits);
void BradleyLevels(const RowWindows& row, int percent, std::uint8_t* bits);

// Widens extremes to the row's window of the largest deviation, where one
// is wider than the window it holds (its least luminance is left alone).
void WidenSpread(const RowWindows& row, localexact::WolfExtremes& extremes);

// Each bit into the three bytes of its pixel, 255 where it is set, else 0.
void SpreadBits(const std::uint8_t* bits, std::uint8_t* pixels, std::size_t width);

} // namespace localrows
