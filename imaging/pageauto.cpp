// The page method: the paper's brightness is the luminance three quarters of
// the way up each block's histogram (ink covering less than a quarter of a
// block leaves it as paper), taken as the darkest of the blocks around so
// that the paper next to a bright margin is not taken for the margin, and
// spread between the blocks' centres. Each pixel's luminance over its paper
// is then cut at Otsu's threshold of those ratios. The blocks are first a
// fortieth of the page's shorter side, then four strokes wide, the stroke
// being the median run of ink that the first cut gives.
//
// Every step is in integers and every sum over threads is of integers, so the
// result does not depend on how the rows are shared out. The estimates read
// every second (the stroke every fourth) row; only the last pass reads all.
// Besides the result, memory is a few rows a thread and the grids of blocks.

#include "imaging/pageauto.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/pool.h"
#include "imaging/binarize.h"
#include "imaging/otsu.h"

namespace {

constexpr int kPaperRank = 192;      // of 256: the share of a block's pixels darker than its paper
constexpr int kErosion = 2;          // blocks each way whose darkest paper a block takes
constexpr int kBlocksPerSide = 40;   // the first blocks, along the shorter side
constexpr int kStrokesPerBlock = 4;  // the second blocks' side, in strokes
constexpr int kLeastBlock = 8;
constexpr int kMostBlock = 256;
constexpr int kLongestRun = 63;      // runs of ink counted for the stroke, longer ones as this
constexpr int kEstimateStep = 2;     // rows between those the paper and the threshold read
constexpr int kStrokeStep = 4;       // rows between those the stroke reads

// PixelLuma of each pixel of a row, in 32-bit steps the compiler can widen
// to vectors: (299 r + 587 g + 114 b - c) / 1000, c being 1 where
// 108 r + 304 g - 37 b > 0 (binarize.h).
void LumaRow(const std::uint8_t* pixels, int width, std::uint8_t* luma)
{
    using namespace luma32;
    for (int x = 0; x < width; ++x) {
        const std::int32_t b = pixels[3 * x], g = pixels[3 * x + 1], r = pixels[3 * x + 2];
        const std::int32_t carry = kCarryRed * r + kCarryGreen * g - kCarryBlue * b > 0 ? 1 : 0;
        luma[x] = static_cast<std::uint8_t>((kRed * r + kGreen * g + kBlue * b - carry) / kScale);
    }
}

// The paper on a grid of square blocks, one value a block.
struct Grid {
    int block = 1;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> level;

    std::uint8_t& At(int column, int row) { return level[static_cast<std::size_t>(row) * columns + column]; }
    std::uint8_t At(int column, int row) const { return level[static_cast<std::size_t>(row) * columns + column]; }
};

using Counts = std::array<std::uint32_t, 256>;

// The least level with more than rank 256ths of count below or at it.
std::uint8_t Rank(const Counts& counts, std::uint32_t count)
{
    const std::uint64_t wanted = (std::uint64_t{count} * kPaperRank + 255) / 256;
    std::uint64_t seen = 0;
    for (int level = 0; level < 255; ++level) {
        seen += counts[static_cast<std::size_t>(level)];
        if (seen >= wanted && seen > 0)
            return static_cast<std::uint8_t>(level);
    }
    return 255;
}

// One row of blocks: the histogram of each block over every second row, and its rank.
void RankBlockRow(const TBitmap& source, Grid& grid, int row, std::vector<Counts>& counts,
                  std::vector<std::uint8_t>& luma)
{
    const int width = source.GetWidth();
    for (Counts& c : counts)
        c.fill(0);
    const int bottom = std::min(source.GetHeight(), (row + 1) * grid.block);
    int sampled = 0;
    for (int y = row * grid.block; y < bottom; y += kEstimateStep, ++sampled) {
        LumaRow(source.GetScanline(y), width, luma.data());
        for (int x = 0; x < width; ++x)
            ++counts[static_cast<std::size_t>(x / grid.block)][luma[static_cast<std::size_t>(x)]];
    }
    for (int column = 0; column < grid.columns; ++column) {
        const int columnWidth = std::min(width, (column + 1) * grid.block) - column * grid.block;
        grid.At(column, row) = Rank(counts[static_cast<std::size_t>(column)],
                                    static_cast<std::uint32_t>(columnWidth * sampled));
    }
}

Grid RankGrid(const TBitmap& source, int block)
{
    const int width = source.GetWidth();
    Grid grid{block, (width + block - 1) / block, (source.GetHeight() + block - 1) / block, {}};
    grid.level.resize(static_cast<std::size_t>(grid.columns) * grid.rows);
    ForEachRowRange(width * block / kEstimateStep, grid.rows, [&](int first, int last) {
        std::vector<Counts> counts(static_cast<std::size_t>(grid.columns));
        std::vector<std::uint8_t> luma(static_cast<std::size_t>(width));
        for (int row = first; row < last; ++row)
            RankBlockRow(source, grid, row, counts, luma);
    });
    return grid;
}

// Each block's darkest paper within radius blocks along rows, or along columns.
Grid ErodeAlong(const Grid& grid, int radius, bool alongColumns)
{
    Grid result = grid;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column) {
            std::uint8_t least = 255;
            for (int step = -radius; step <= radius; ++step) {
                const int c = alongColumns ? column : column + step;
                const int r = alongColumns ? row + step : row;
                if (c >= 0 && c < grid.columns && r >= 0 && r < grid.rows)
                    least = std::min(least, grid.At(c, r));
            }
            result.At(column, row) = least;
        }
    return result;
}

Grid Paper(const TBitmap& source, int block)
{
    return ErodeAlong(ErodeAlong(RankGrid(source, block), kErosion, false), kErosion, true);
}

// Where a pixel lies between the centres of the blocks on either side of it:
// the two blocks, and the second's weight out of 256.
struct Between {
    int first;
    int second;
    int weight;
};

Between BetweenCentres(int position, int block, int count)
{
    const int offset = position - block / 2;
    if (offset <= 0)
        return {0, 0, 0};
    const int first = offset / block;
    if (first + 1 >= count)
        return {count - 1, count - 1, 0};
    return {first, first + 1, ((offset - first * block) * 256 + block / 2) / block};
}

// Luminance over paper, 0 to 254, row by row: the paper interpolated
// between the blocks' centres, the division made by a table of reciprocals.
class Normaliser {
public:
    Normaliser(const TBitmap& source, const Grid& paper) : source_(source), paper_(paper)
    {
        for (int x = 0; x < source.GetWidth(); ++x)
            across_.push_back(BetweenCentres(x, paper.block, paper.columns));
        for (std::uint32_t level = 0; level < 256; ++level)
            reciprocals_[level] = ((255u << 16) + std::max(level, 1u) / 2) / std::max(level, 1u);
    }

    // Row y into normal (GetWidth() bytes), with scratch rows of the same width.
    void Row(int y, std::vector<std::uint8_t>& normal, std::vector<std::uint8_t>& luma,
             std::vector<int>& columnPaper) const
    {
        const Between down = BetweenCentres(y, paper_.block, paper_.rows);
        columnPaper.resize(static_cast<std::size_t>(paper_.columns));
        for (int c = 0; c < paper_.columns; ++c)
            columnPaper[static_cast<std::size_t>(c)] =
                paper_.At(c, down.first) * (256 - down.weight) + paper_.At(c, down.second) * down.weight;
        LumaRow(source_.GetScanline(y), source_.GetWidth(), luma.data());
        for (std::size_t x = 0; x < across_.size(); ++x) {
            const Between& a = across_[x];
            const int level = (columnPaper[static_cast<std::size_t>(a.first)] * (256 - a.weight) +
                               columnPaper[static_cast<std::size_t>(a.second)] * a.weight + 32768) >> 16;
            const std::uint32_t ratio = (luma[x] * reciprocals_[static_cast<std::size_t>(level)] + 32768) >> 16;
            normal[x] = static_cast<std::uint8_t>(std::min<std::uint32_t>(ratio, 254));
        }
    }

private:
    const TBitmap& source_;
    const Grid& paper_;
    std::vector<Between> across_;
    std::array<std::uint32_t, 256> reciprocals_{};
};

// The rows a thread works a row at a time.
struct Scratch {
    explicit Scratch(int width) : normal(static_cast<std::size_t>(width)), luma(normal.size()) {}
    std::vector<std::uint8_t> normal;
    std::vector<std::uint8_t> luma;
    std::vector<int> columnPaper;
};

// visit(normal row, y) for every step-th row, on the pool; the rows of a
// thread's range come in order, from a Scratch of its own.
template <class Visit>
void ForNormalRows(const TBitmap& source, const Normaliser& normaliser, int step, Visit visit)
{
    const int width = source.GetWidth();
    const int sampled = (source.GetHeight() + step - 1) / step;
    ForEachRowRange(width * step, sampled, [&](int first, int last) {
        Scratch scratch(width);
        for (int i = first; i < last; ++i) {
            normaliser.Row(i * step, scratch.normal, scratch.luma, scratch.columnPaper);
            visit(scratch.normal, i * step);
        }
    });
}

// Otsu's threshold of the ratios; a page of one ratio has none and is all paper.
int RatioThreshold(const TBitmap& source, const Normaliser& normaliser)
{
    LumaHistogram histogram{};
    std::mutex sum;
    ForNormalRows(source, normaliser, kEstimateStep, [&](const std::vector<std::uint8_t>& normal, int) {
        LumaHistogram row{};
        for (std::uint8_t level : normal)
            ++row[level];
        const std::lock_guard<std::mutex> lock(sum);
        for (std::size_t level = 0; level < row.size(); ++level)
            histogram[level] += row[level];
    });
    return OtsuThreshold(histogram, -1);
}

// Adds the lengths of the runs of ratios at or below threshold in normal to runs.
void CountRuns(const std::vector<std::uint8_t>& normal, int threshold, std::array<std::uint64_t, kLongestRun + 1>& runs)
{
    int length = 0;
    for (std::size_t x = 0; x <= normal.size(); ++x) {
        if (x < normal.size() && normal[x] <= threshold) {
            ++length;
        } else if (length > 0) {
            ++runs[static_cast<std::size_t>(std::min(length, kLongestRun))];
            length = 0;
        }
    }
}

// The median length of the horizontal runs of ink at threshold: a stroke's width, 1 where there is none.
int StrokeWidth(const TBitmap& source, const Normaliser& normaliser, int threshold)
{
    std::array<std::uint64_t, kLongestRun + 1> runs{};
    std::mutex sum;
    ForNormalRows(source, normaliser, kStrokeStep, [&](const std::vector<std::uint8_t>& normal, int) {
        std::array<std::uint64_t, kLongestRun + 1> row{};
        CountRuns(normal, threshold, row);
        const std::lock_guard<std::mutex> lock(sum);
        for (std::size_t length = 0; length < row.size(); ++length)
            runs[length] += row[length];
    });
    std::uint64_t total = 0;
    for (std::uint64_t count : runs)
        total += count;
    std::uint64_t seen = 0;
    for (int length = 1; length <= kLongestRun; ++length) {
        seen += runs[static_cast<std::size_t>(length)];
        if (2 * seen >= total && seen > 0)
            return length;
    }
    return 1;
}

// The stroke the first blocks show, for the size of the second.
int FirstStroke(const TBitmap& source)
{
    const int block =
        std::clamp(std::min(source.GetWidth(), source.GetHeight()) / kBlocksPerSide, kLeastBlock, kMostBlock);
    const Grid paper = Paper(source, block);
    const Normaliser normaliser(source, paper);
    return StrokeWidth(source, normaliser, RatioThreshold(source, normaliser));
}

} // namespace

std::unique_ptr<TBitmap> BinarizePage(const TBitmap& source)
{
    auto result = std::make_unique<TBitmap>();
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    if (source.Empty()) {
        result->SetSize(width, height);
        return result;
    }
    const int stroke = FirstStroke(source);
    const Grid paper = Paper(source, std::clamp(kStrokesPerBlock * stroke, kLeastBlock, kMostBlock));
    const Normaliser normaliser(source, paper);
    const int threshold = RatioThreshold(source, normaliser);
    result->WriteAllRows(width, height, [&](auto rowAt) {
        ForNormalRows(source, normaliser, 1, [&](const std::vector<std::uint8_t>& normal, int y) {
            std::uint8_t* out = rowAt(y);
            for (std::size_t x = 0; x < normal.size(); ++x)
                std::memset(out + 3 * x, normal[x] <= threshold ? 0 : 255, 3);
        });
    });
    return result;
}
