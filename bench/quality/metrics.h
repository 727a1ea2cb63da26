#pragma once

#include <cstdint>
#include <vector>

#include "core/bitmap.h"

// The measures the document binarization contests score a result with,
// against a ground truth of the same size. Both are masks, one byte a
// pixel, row by row: 1 where the pixel is ink (text), 0 where it is paper.
struct InkMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> ink;
};

// Ink where a pixel's luminance is below the middle grey, as a black and
// white result or a ground truth drawn in black on white has it.
InkMask InkOf(const TBitmap& picture);

struct PageScores {
    double fmeasure = 0; // percent: the harmonic mean of ink precision and recall
    double psnr = 0;     // dB, with the ink-paper difference as the peak; infinite for no error
    double drd = 0;      // distance-reciprocal distortion, per non-uniform 8 x 8 block of the truth
};

// result scored against truth: both the same size, which the caller checks.
PageScores ScorePage(const InkMask& result, const InkMask& truth);

// The blocks of 8 x 8 pixels of truth, whole blocks only, that hold ink and
// paper both: the divisor of the distortion.
std::uint64_t NonUniformBlocks(const InkMask& truth);

// The sum over the pixels where result and truth differ of the weights of
// the 5 x 5 neighbours in truth that differ from the result's pixel: the
// weights being the reciprocals of the distance to the centre, normalised to
// sum to 1, and neighbours beyond the picture's edge left out.
double DistortionSum(const InkMask& result, const InkMask& truth);
