#pragma once

#include <memory>

#include "core/bitmap.h"

// Thresholds that follow the light across a page: each pixel's luminance
// (PixelLuma) is compared with a level made from the w x w window centred
// on it, cut to the picture where it reaches past an edge (n pixels), with
// m and s the mean and population standard deviation of the luminance
// there. Every decision is exact, in integers.
//
// Sauvola: white where L > m (1 + k (s / 128 - 1)).
// Wolf:    white where L > (1 - k) m + k M + k (s / S) (m - M), M the least
//          luminance of the picture and S the largest s of any window.
// Bradley: white where L n 100 > (sum of L in the window) (100 - t).
enum class LocalMethod { Sauvola, Wolf, Bradley };

struct LocalThreshold {
    LocalMethod method = LocalMethod::Sauvola;
    int window = 31;        // w, odd, >= 1 (an even w is taken as w + 1)
    int kThousandths = 340; // Sauvola's and Wolf's k in thousandths, 0..1000
    int percent = 15;       // Bradley's t, 0..100
};

// The defaults of each method for a picture pictureWidth pixels wide:
// Sauvola 31 and k 0.34, Wolf 31 and k 0.5, Bradley an eighth of the width
// (rounded to odd) and 15 %.
LocalThreshold LocalDefaults(LocalMethod method, int pictureWidth);

// How far the window of a setting reaches to each side of its pixel: a
// window below 1 is taken as 1, an even one as one wider.
constexpr int LocalRadius(int window)
{
    return (window < 1 ? 1 : window) / 2;
}

// A new bitmap of the source's size, each pixel black (0, 0, 0) or white
// (255, 255, 255) as the method decides; the source is only read. A window
// below 1 is taken as 1, k and t are clamped to their ranges. The rows are
// shared out between the kernels' threads (core/pool.h) in bands, each band
// with its own running sums, so the memory beyond the result grows with
// the width times the window, never with the picture.
std::unique_ptr<TBitmap> BinarizeLocal(const TBitmap& source, const LocalThreshold& settings);

// The same result from plain 64-bit window sums and the integer tests, one
// pixel at a time: the form the vector kernels are checked against, and
// the one BinarizeLocal takes for windows too big for their 32-bit sums.
std::unique_ptr<TBitmap> BinarizeLocalReference(const TBitmap& source, const LocalThreshold& settings);
