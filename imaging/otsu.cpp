#include "imaging/otsu.h"

#include <boost/multiprecision/cpp_int.hpp>

#include "imaging/binarize.h"

namespace {

using boost::multiprecision::cpp_int;

// The between-class variance at one t, times the square of the pixel count
// (the same factor at every t, so comparisons are unchanged):
// (n s0 - S w0)^2 / (w0 (n - w0)), with w0 pixels of luminance sum s0 at or
// below t, of n pixels with sum S in all. Kept as a fraction, because with
// 2^28 pixels neither part fits in 128 bits.
struct Variance {
    cpp_int numerator;
    cpp_int denominator;

    bool operator>(const Variance& other) const
    {
        return numerator * other.denominator > other.numerator * denominator;
    }
};

constexpr int kHighestThreshold = 248;

} // namespace

int OtsuThreshold(const LumaHistogram& histogram, int fallback)
{
    cpp_int pixels = 0, sum = 0;
    for (std::size_t luma = 0; luma < histogram.size(); ++luma) {
        pixels += histogram[luma];
        sum += cpp_int(histogram[luma]) * luma;
    }
    int best = fallback;
    Variance highest{0, 1};
    cpp_int below = 0, belowSum = 0;
    for (int t = 0; t <= kHighestThreshold; ++t) {
        below += histogram[static_cast<std::size_t>(t)];
        belowSum += cpp_int(histogram[static_cast<std::size_t>(t)]) * t;
        if (below == 0 || below == pixels)
            continue;
        const cpp_int spread = pixels * belowSum - sum * below;
        const Variance variance{spread * spread, below * (pixels - below)};
        // Two classes split by t differ in mean, so the first t counted beats
        // the zero start; strictly greater, so of equal variances the smallest t stays.
        if (variance > highest) {
            best = t;
            highest = variance;
        }
    }
    return best;
}

int OtsuThreshold(const TBitmap& picture, int fallback)
{
    return OtsuThreshold(HistogramOfLuma(picture), fallback);
}
