#pragma once

// The exact decisions of the local thresholds for one pixel, from its
// window's sums: n pixels, their luminance sum and sum of squares. Plain
// integers throughout (128 bits, wider where the squares need it), for
// the pixels the vector kernels leave undecided and as the reference the
// kernels are checked against.

#include <cstdint>

namespace localexact {

struct Window {
    std::int64_t n;       // pixels, at most 2^40
    std::int64_t sum;     // of their luminance
    std::int64_t squares; // of their luminance squared
};

// n * squares - sum^2, n^2 times the window's variance.
__extension__ typedef __int128 Int128;
inline Int128 Spread(const Window& window)
{
    return Int128{window.n} * window.squares - Int128{window.sum} * window.sum;
}

// L > m (1 + k (s / 128 - 1)), k = kThousandths / 1000.
bool SauvolaWhite(int luma, const Window& window, int kThousandths);

// What Wolf's method needs of the whole picture: its least luminance and
// the window of the largest standard deviation (its n and Spread).
struct WolfExtremes {
    int least = 0;
    std::int64_t n = 1;
    Int128 spread = 0;
};

// Whether a window of n pixels and that Spread has a larger standard
// deviation than the one extremes holds.
bool WiderSpread(Int128 spread, std::int64_t n, const WolfExtremes& extremes);

// L > (1 - k) m + k M + k (s / S) (m - M); with S = 0 every s is 0 and the last term with it.
bool WolfWhite(int luma, const Window& window, int kThousandths, const WolfExtremes& extremes);

// L n 100 > sum (100 - t).
inline bool BradleyWhite(int luma, const Window& window, int percent)
{
    return Int128{luma} * window.n * 100 > Int128{window.sum} * (100 - percent);
}

} // namespace localexact
