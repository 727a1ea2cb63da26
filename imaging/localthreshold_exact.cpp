#include "imaging/localthreshold_exact.h"

#include <boost/multiprecision/cpp_int.hpp>

namespace localexact {
namespace {

using boost::multiprecision::int256_t;
using boost::multiprecision::int512_t;

} // namespace

// Times 128000 n^2: 128000 n^2 L > 128 n (1000 - k') sum + k' sum sqrt(D),
// D the window's Spread, so with a = 128 n (1000 n L - (1000 - k') sum) the
// pixel is white where a > k' sum sqrt(D): where a > 0 and either side of
// that is 0, or a^2 > k'^2 sum^2 D. The squares need up to 212 bits.
bool SauvolaWhite(int luma, const Window& window, int kThousandths)
{
    const Int128 a = 128 * Int128{window.n} * (Int128{1000} * window.n * luma - Int128{1000 - kThousandths} * window.sum);
    if (a <= 0)
        return false;
    const Int128 spread = Spread(window);
    const Int128 scaledSum = Int128{kThousandths} * window.sum;
    if (spread == 0 || scaledSum == 0)
        return true;
    return int256_t(a) * a > int256_t(scaledSum) * scaledSum * int256_t(spread);
}

// s_a > s_b where D_a / n_a^2 > D_b / n_b^2; D up to 2^96 and n^2 up to 2^80.
bool WiderSpread(Int128 spread, std::int64_t n, const WolfExtremes& extremes)
{
    return int256_t(spread) * extremes.n * extremes.n > int256_t(extremes.spread) * n * n;
}

// Times 1000 n: a = 1000 n L - (1000 - k') sum - k' M n must exceed
// c s / S with c = k' (sum - M n) >= 0 (M is the picture's least, so no
// window's mean is below it), and s / S = n* sqrt(D) / (n sqrt(D*)). So
// white where a > 0 and, unless c or D is 0, n^2 a^2 D* > c^2 n*^2 D:
// up to 294 bits.
bool WolfWhite(int luma, const Window& window, int kThousandths, const WolfExtremes& extremes)
{
    const Int128 a = Int128{1000} * window.n * luma - Int128{1000 - kThousandths} * window.sum -
                     Int128{kThousandths} * extremes.least * window.n;
    if (a <= 0)
        return false;
    if (extremes.spread == 0)
        return true;
    const Int128 c = Int128{kThousandths} * (window.sum - Int128{extremes.least} * window.n);
    const Int128 spread = Spread(window);
    if (c == 0 || spread == 0)
        return true;
    const int512_t left = int512_t(window.n) * window.n * a * a * int512_t(extremes.spread);
    return left > int512_t(c) * c * extremes.n * extremes.n * int512_t(spread);
}

} // namespace localexact
