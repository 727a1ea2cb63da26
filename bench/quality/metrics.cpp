/*
 * Turns pictures into masks of ones and zeros and scores a result mask against a truth mask.
 * ScorePage drives the scoring: one pass counts right and wrong pixels, F-measure and PSNR come
 * from those counts alone, and a second pass weighs each wrong pixel by its surroundings in the
 * truth. Loops and indices take their bounds from the truth, so both masks must have its size.
 */
#include "bench/quality/metrics.h"

#include <array>
#include <cassert>
#include <cmath>
#include <limits>

#include "imaging/binarize.h"

InkMask InkOf(const TBitmap& picture)
{
    InkMask mask{picture.GetWidth(), picture.GetHeight(), {}};
    mask.ink.resize(static_cast<std::size_t>(mask.width) * mask.height);
    for (int y = 0; y < mask.height; ++y) {
        const std::uint8_t* row = picture.GetScanline(y);
        for (int x = 0; x < mask.width; ++x) {
            const int luma = PixelLuma(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            // The middle itself is paper: luma 127 gives 1, luma 128 gives 0.
            mask.ink[static_cast<std::size_t>(y) * mask.width + x] = luma < 128 ? 1 : 0;
        }
    }
    return mask;
}

namespace {

struct Confusion {
    std::uint64_t truePositive = 0;
    std::uint64_t falsePositive = 0;
    std::uint64_t falseNegative = 0;
};

Confusion Compare(const InkMask& result, const InkMask& truth)
{
    Confusion counts;
    for (std::size_t i = 0; i < truth.ink.size(); ++i) {
        // The bit arithmetic needs ink bytes of exactly 0 or 1: result 1 over truth 0 adds 1 & (0
        // ^ 1) = 1 false positive.
        counts.truePositive += result.ink[i] & truth.ink[i];
        counts.falsePositive += result.ink[i] & (truth.ink[i] ^ 1);
        counts.falseNegative += (result.ink[i] ^ 1) & truth.ink[i];
    }
    return counts;
}

double FMeasure(const Confusion& counts)
{
    // Avoids 0 / 0 where a mask holds no ink; a blank result for a blank truth therefore scores 0,
    // not 100.
    if (counts.truePositive == 0)
        return 0;
    const double tp = static_cast<double>(counts.truePositive);
    const double precision = tp / (tp + static_cast<double>(counts.falsePositive));
    const double recall = tp / (tp + static_cast<double>(counts.falseNegative));
    // With 80 true positives, 20 false positives and 80 false negatives, precision is 0.8, recall
    // 0.5 and the score 200 * 0.4 / 1.3 = 61.5.
    return 200 * precision * recall / (precision + recall);
}

double Psnr(const Confusion& counts, std::size_t pixels)
{
    const std::uint64_t wrong = counts.falsePositive + counts.falseNegative;
    if (wrong == 0)
        return std::numeric_limits<double>::infinity();
    // On masks of 0 and 1 the mean squared error is wrong / pixels and the peak is 1, so 100 wrong
    // pixels in 10000 give 20 dB.
    return 10 * std::log10(static_cast<double>(pixels) / static_cast<double>(wrong));
}

using Weights = std::array<std::array<double, 5>, 5>;

Weights DistortionWeights()
{
    Weights weights{};
    double total = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (i != 2 || j != 2) {
                // The centre is skipped, as its distance is 0, and keeps weight 0. Before
                // normalising, a side neighbour weighs 1 and a corner of the window 1 / 2.83 =
                // 0.35.
                weights[i][j] = 1 / std::hypot(i - 2, j - 2);
                total += weights[i][j];
            }
    for (auto& row : weights)
        for (double& weight : row)
            weight /= total;
    return weights;
}

// Gives 1 where the wrong pixel differs from all 24 neighbours, and less along a stroke's edge,
// where some neighbours match it. The weights are not rescaled at the picture's border.
double PixelDistortion(const InkMask& truth, int x, int y, std::uint8_t value, const Weights& weights)
{
    double sum = 0;
    for (int i = 0; i < 5; ++i) {
        const int ny = y + i - 2;
        if (ny < 0 || ny >= truth.height)
            continue;
        for (int j = 0; j < 5; ++j) {
            const int nx = x + j - 2;
            if (nx >= 0 && nx < truth.width && truth.ink[static_cast<std::size_t>(ny) * truth.width + nx] != value)
                sum += weights[i][j];
        }
    }
    return sum;
}

// The block must lie wholly inside the mask, which the loops of NonUniformBlocks ensure.
bool BlockIsMixed(const InkMask& truth, int left, int top)
{
    const std::uint8_t first = truth.ink[static_cast<std::size_t>(top) * truth.width + left];
    for (int y = top; y < top + 8; ++y)
        for (int x = left; x < left + 8; ++x)
            if (truth.ink[static_cast<std::size_t>(y) * truth.width + x] != first)
                return true;
    return false;
}

} // namespace

double DistortionSum(const InkMask& result, const InkMask& truth)
{
    static const Weights weights = DistortionWeights();
    double sum = 0;
    for (int y = 0; y < truth.height; ++y)
        for (int x = 0; x < truth.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * truth.width + x;
            if (result.ink[i] != truth.ink[i])
                sum += PixelDistortion(truth, x, y, result.ink[i], weights);
        }
    return sum;
}

std::uint64_t NonUniformBlocks(const InkMask& truth)
{
    std::uint64_t blocks = 0;
    for (int top = 0; top + 8 <= truth.height; top += 8)
        for (int left = 0; left + 8 <= truth.width; left += 8)
            blocks += BlockIsMixed(truth, left, top) ? 1 : 0;
    return blocks;
}

PageScores ScorePage(const InkMask& result, const InkMask& truth)
{
    assert(result.width == truth.width && result.height == truth.height);
    const Confusion counts = Compare(result, truth);
    // A truth of no mixed block at all (a blank page) divides by one, so that
    // its distortion is still the sum and not a division by zero.
    const std::uint64_t blocks = NonUniformBlocks(truth);
    return {FMeasure(counts), Psnr(counts, truth.ink.size()),
            DistortionSum(result, truth) / static_cast<double>(blocks == 0 ? 1 : blocks)};
}
