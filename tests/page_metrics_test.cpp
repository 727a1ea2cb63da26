// The contests' measures on pairs small enough to score by hand.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/quality/metrics.h"

namespace {

// A mask from rows of '#' (ink) and '.' (paper).
InkMask Mask(const std::vector<std::string>& rows)
{
    InkMask mask{static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), {}};
    for (const std::string& row : rows)
        for (char c : row)
            mask.ink.push_back(c == '#' ? 1 : 0);
    return mask;
}

// The normalised weight of a neighbour at distance 1: 1 over the sum of the
// reciprocal distances of the 24 neighbours,
// 4 + 4/sqrt 2 + 4/2 + 8/sqrt 5 + 4/sqrt 8.
const double kNearWeight = 1 / (4 + 4 / std::sqrt(2.0) + 2 + 8 / std::sqrt(5.0) + 4 / std::sqrt(8.0));

TEST(PageMetrics, FMeasureAndPsnrCountInkAndErrors)
{
    struct Case {
        std::vector<std::string> result, truth;
        double fmeasure, psnr;
    };
    const Case cases[] = {
        // 1 of 2 ink pixels found, none false: precision 1, recall 1/2, F 2/3;
        // 1 error in 4 pixels, PSNR 10 log10 4.
        {{"#.", ".."}, {"##", ".."}, 200.0 / 3, 10 * std::log10(4.0)},
        // 2 found, 2 false: precision 1/2, recall 1, F 2/3; 2 errors in 8.
        {{"####", "...."}, {"##..", "...."}, 200.0 / 3, 10 * std::log10(4.0)},
        // No ink found: F 0; every pixel wrong: PSNR 0.
        {{".#"}, {"#."}, 0, 0},
        // A perfect result.
        {{"#."}, {"#."}, 100, std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        const PageScores scores = ScorePage(Mask(c.result), Mask(c.truth));
        EXPECT_NEAR(scores.fmeasure, c.fmeasure, 1e-9) << c.result[0];
        EXPECT_EQ(scores.psnr, c.psnr) << c.result[0];
    }
}

TEST(PageMetrics, NonUniformBlocksCountWholeMixedBlocksOnly)
{
    std::vector<std::string> rows(9, std::string(17, '.'));
    rows[0][0] = '#';   // mixes the first block
    rows[3][12] = '#';  // and the second
    rows[8][3] = '#';   // lies in the cut-off ninth row
    rows[2][16] = '#';  // and in the cut-off seventeenth column
    EXPECT_EQ(NonUniformBlocks(Mask(rows)), 2u);
    EXPECT_EQ(NonUniformBlocks(Mask(std::vector<std::string>(8, std::string(8, '#')))), 0u);
}

TEST(PageMetrics, DistortionWeighsTheTruthAroundEachWrongPixel)
{
    std::vector<std::string> truth(8, std::string(8, '.'));
    truth[0][0] = '#'; // one mixed block, far from the wrong pixel
    std::vector<std::string> result = truth;
    result[4][4] = '#';
    // A false ink pixel among paper: every neighbour differs, weights summing to 1.
    EXPECT_NEAR(ScorePage(Mask(result), Mask(truth)).drd, 1, 1e-12);
    // A true ink neighbour beside it agrees with it and drops out.
    truth[3][4] = '#';
    result[3][4] = '#';
    EXPECT_NEAR(ScorePage(Mask(result), Mask(truth)).drd, 1 - kNearWeight, 1e-12);
    // A missed isolated dot differs from none of its neighbours: no distortion.
    EXPECT_NEAR(DistortionSum(Mask({"...", "...", "..."}), Mask({"...", ".#.", "..."})), 0, 1e-12);
}

TEST(PageMetrics, DistortionLeavesOutNeighboursBeyondTheEdge)
{
    // A false ink pixel in a corner has 8 of its 24 neighbours inside the
    // picture: two at distance 1, one at sqrt 2, two at 2, two at sqrt 5 and
    // one at sqrt 8, all paper.
    const double corner = kNearWeight * (2 + 1 / std::sqrt(2.0) + 2 / 2.0 + 2 / std::sqrt(5.0) + 1 / std::sqrt(8.0));
    EXPECT_NEAR(DistortionSum(Mask({"#..", "...", "..."}), Mask({"...", "...", "..."})), corner, 1e-12);
}

} // namespace
