// The page method: the paper's brightness is the luminance three quarters of
// the way up each block's histogram (ink covering less than a quarter of a
// block leaves it as paper), taken as the darkest of the blocks around so
// that the paper next to a bright margin is not taken for the margin, and
// spread between the blocks' centres. Each pixel's luminance over its paper
// is then cut at Otsu's threshold of those ratios. The blocks are first a
// fortieth of the page's shorter side, then four strokes wide, the stroke
// being the median run of ink that the first cut gives. Last, specks of ink
// smaller than half a stroke's square are taken for dirt and made paper.
//
// The estimates are made on the luminances of every second pixel of every
// second row (every fourth of a big page), a plane a twelfth of the
// picture's bytes or less, most of them on every second or fourth row of
// it. Only the last pass reads every pixel: the paper is held for stretches
// of 32 pixels along a row, each stretch binarized by the threshold kernel
// at the most luminance its paper allows, and the rows are despeckled in
// bands, each band binarized with enough rows more to see its specks whole.
// Every step is in integers and every sum over threads is of integers, so
// the result does not depend on how the rows are shared out. Memory beyond
// the result is the plane, the grids and a band of rows a thread.

#include "imaging/pageauto.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "core/exception.h"
#include "core/pool.h"
#include "core/translate.h"
#include "imaging/binarize.h"
#include "imaging/despeckle.h"
#include "imaging/otsu.h"

namespace {

constexpr int kPaperRank = 192;      // of 256: the share of a block's pixels darker than its paper
constexpr int kErosion = 2;          // blocks each way whose darkest paper a block takes
constexpr int kBlocksPerSide = 40;   // the first blocks, along the shorter side
constexpr int kStrokesPerBlock = 4;  // the second blocks' side, in strokes
constexpr int kLeastBlock = 8;       // blocks' sides in the plane's pixels
constexpr int kMostBlock = 128;
constexpr int kLongestRun = 63;      // runs of ink counted for the stroke, longer ones as this
constexpr int kBigSide = 2400;       // the shorter side from which the plane takes every fourth pixel
constexpr int kPaperStep = 32;       // the picture's pixels a paper level holds for along a row
constexpr int kRankStep = 2;         // rows of the plane between those a block's histogram counts
constexpr int kRatioStep = 2;        // rows of the plane between those Otsu's threshold counts
constexpr int kStrokeStep = 4;       // and those the stroke counts
constexpr int kDespeckleBand = 256;  // rows at least in a band of the despeckle
constexpr int kMostSpeck = 1024;     // pixels: above this a component is no speck, however thick the strokes

// PixelLuma of the pixels 0, n, 2 n, ... of row into luma[0..count), in
// 32-bit integers as the threshold kernel forms it (binarize.h):
// (s - c) / 1000, s = 299 r + 587 g + 114 b and c = 1 where
// 108 r + 304 g - 37 b > 0.
void EveryNthLuma(const std::uint8_t* row, std::size_t count, std::size_t n, std::uint8_t* luma)
{
    using namespace luma32;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = row + 3 * n * i;
        const std::int32_t b = pixel[0], g = pixel[1], r = pixel[2];
        const std::int32_t carry = kCarryRed * r + kCarryGreen * g - kCarryBlue * b > 0 ? 1 : 0;
        luma[i] = static_cast<std::uint8_t>((kRed * r + kGreen * g + kBlue * b - carry) / kScale);
    }
}

// The luminances of every scale-th pixel of every scale-th row.
struct Plane {
    int scale = 1;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> luma;

    const std::uint8_t* Row(int y) const { return luma.data() + static_cast<std::size_t>(y) * width; }
};

// Every second pixel, or every fourth of a page with sides of kBigSide or more.
Plane ReducedPlane(const TBitmap& source)
{
    const int scale = std::min(source.GetWidth(), source.GetHeight()) >= kBigSide ? 4 : 2;
    Plane plane{scale, (source.GetWidth() + scale - 1) / scale, (source.GetHeight() + scale - 1) / scale, {}};
    plane.luma.resize(static_cast<std::size_t>(plane.width) * plane.height);
    ForEachRowRange(source.GetWidth(), plane.height, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            std::uint8_t* luma = plane.luma.data() + static_cast<std::size_t>(y) * plane.width;
            EveryNthLuma(source.GetScanline(scale * y), static_cast<std::size_t>(plane.width),
                         static_cast<std::size_t>(scale), luma);
        }
    });
    return plane;
}

// The paper on a grid of square blocks of the plane, one value a block.
struct Grid {
    int block = 1;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint8_t> level;

    std::uint8_t& At(int column, int row) { return level[static_cast<std::size_t>(row) * columns + column]; }
    std::uint8_t At(int column, int row) const { return level[static_cast<std::size_t>(row) * columns + column]; }
};

using Counts = std::array<std::uint32_t, 256>;

// The least level with at least kPaperRank 256ths of count at or below it.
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

// One row of blocks: the histogram of each block, and its rank.
void RankBlockRow(const Plane& plane, Grid& grid, int row, std::vector<Counts>& counts)
{
    for (Counts& c : counts)
        c.fill(0);
    const int top = row * grid.block;
    const int bottom = std::min(plane.height, top + grid.block);
    int rows = 0;
    for (int y = top; y < bottom; y += kRankStep, ++rows) {
        const std::uint8_t* luma = plane.Row(y);
        for (int x = 0; x < plane.width; ++x)
            ++counts[static_cast<std::size_t>(x / grid.block)][luma[x]];
    }
    for (int column = 0; column < grid.columns; ++column) {
        const int columnWidth = std::min(plane.width, (column + 1) * grid.block) - column * grid.block;
        grid.At(column, row) = Rank(counts[static_cast<std::size_t>(column)],
                                    static_cast<std::uint32_t>(columnWidth * rows));
    }
}

Grid RankGrid(const Plane& plane, int block)
{
    Grid grid{block, (plane.width + block - 1) / block, (plane.height + block - 1) / block, {}};
    grid.level.resize(static_cast<std::size_t>(grid.columns) * grid.rows);
    // The pool is told of the picture's pixels under the blocks: each costs
    // about what one costs the threshold kernel, which the pool's split is made for.
    ForEachRowRange(plane.width * block * plane.scale * plane.scale, grid.rows, [&](int first, int last) {
        std::vector<Counts> counts(static_cast<std::size_t>(grid.columns));
        for (int row = first; row < last; ++row)
            RankBlockRow(plane, grid, row, counts);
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

Grid Paper(const Plane& plane, int block)
{
    return ErodeAlong(ErodeAlong(RankGrid(plane, block), kErosion, false), kErosion, true);
}

// Where a point lies between the centres of the blocks on either side of it
// (span units a block): the two blocks, and the second's weight out of 256.
struct Between {
    int first;
    int second;
    int weight;
};

Between BetweenCentres(int position, int span, int count)
{
    const int offset = position - span / 2;
    if (offset <= 0)
        return {0, 0, 0};
    const int first = offset / span;
    if (first + 1 >= count)
        return {count - 1, count - 1, 0};
    return {first, first + 1, ((offset - first * span) * 256 + span / 2) / span};
}

// The paper along row y, scale units to a plane's pixel: its level at the
// middle of each stretch of step points from 0, linear between the blocks'
// centres, for the whole of that stretch.
void PaperAlong(const Grid& grid, int y, int scale, int width, int step, std::vector<std::uint8_t>& paper)
{
    const int span = grid.block * scale;
    const Between down = BetweenCentres(y, span, grid.rows);
    paper.resize(static_cast<std::size_t>((width + step - 1) / step));
    for (std::size_t i = 0; i < paper.size(); ++i) {
        const Between across = BetweenCentres(static_cast<int>(i) * step + step / 2, span, grid.columns);
        auto column = [&](int c) {
            return grid.At(c, down.first) * (256 - down.weight) + grid.At(c, down.second) * down.weight;
        };
        paper[i] = static_cast<std::uint8_t>(
            (column(across.first) * (256 - across.weight) + column(across.second) * across.weight + 32768) >> 16);
    }
}

// A luminance over its paper, 0 to 254: 255 luma / paper, by a reciprocal.
class Ratio {
public:
    Ratio()
    {
        for (std::uint32_t paper = 0; paper < 256; ++paper)
            reciprocals_[paper] = ((255u << 16) + std::max(paper, 1u) / 2) / std::max(paper, 1u);
    }
    int operator()(std::uint32_t luma, std::uint8_t paper) const
    {
        return static_cast<int>(std::min<std::uint32_t>((luma * reciprocals_[paper] + 32768) >> 16, 254));
    }

private:
    std::array<std::uint32_t, 256> reciprocals_{};
};

// visit(ratios) for every step-th row of the plane, on the pool, each
// thread with rows of its own; the paper held for the stretches the result
// holds it for.
template <class Visit>
void ForRatioRows(const Plane& plane, const Grid& paper, int step, Visit visit)
{
    const Ratio ratio;
    const int stretch = kPaperStep / plane.scale;
    const int pixels = plane.width * step * plane.scale * plane.scale; // of the picture, as RankGrid says
    ForEachRowRange(pixels, (plane.height + step - 1) / step, [&](int first, int last) {
        std::vector<std::uint8_t> levels, ratios(static_cast<std::size_t>(plane.width));
        for (int i = first; i < last; ++i) {
            PaperAlong(paper, i * step, 1, plane.width, stretch, levels);
            const std::uint8_t* luma = plane.Row(i * step);
            for (int x = 0; x < plane.width; ++x)
                ratios[static_cast<std::size_t>(x)] =
                    static_cast<std::uint8_t>(ratio(luma[x], levels[static_cast<std::size_t>(x / stretch)]));
            visit(ratios);
        }
    });
}

// Otsu's threshold of the ratios; a page of one ratio has none, and is all paper.
int RatioThreshold(const Plane& plane, const Grid& paper)
{
    LumaHistogram histogram{};
    std::mutex sum;
    ForRatioRows(plane, paper, kRatioStep, [&](const std::vector<std::uint8_t>& ratios) {
        LumaHistogram row{};
        for (std::uint8_t level : ratios)
            ++row[level];
        const std::lock_guard<std::mutex> lock(sum);
        for (std::size_t level = 0; level < row.size(); ++level)
            histogram[level] += row[level];
    });
    return OtsuThreshold(histogram, -1);
}

using Runs = std::array<std::uint64_t, kLongestRun + 1>;

// Adds the lengths of the runs of ratios at or below threshold to runs.
void CountRuns(const std::vector<std::uint8_t>& ratios, int threshold, Runs& runs)
{
    int length = 0;
    for (std::size_t x = 0; x <= ratios.size(); ++x) {
        if (x < ratios.size() && ratios[x] <= threshold) {
            ++length;
        } else if (length > 0) {
            ++runs[static_cast<std::size_t>(std::min(length, kLongestRun))];
            length = 0;
        }
    }
}

int Median(const Runs& runs)
{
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

// The median length of the horizontal runs of ink at threshold, in the
// plane's pixels: a stroke's width; 1 where there is no ink.
int StrokeWidth(const Plane& plane, const Grid& paper, int threshold)
{
    Runs runs{};
    std::mutex sum;
    ForRatioRows(plane, paper, kStrokeStep, [&](const std::vector<std::uint8_t>& ratios) {
        Runs row{};
        CountRuns(ratios, threshold, row);
        const std::lock_guard<std::mutex> lock(sum);
        for (std::size_t length = 0; length < row.size(); ++length)
            runs[length] += row[length];
    });
    return Median(runs);
}

// The stroke's width in the plane's pixels, from the first blocks' cut.
int FirstStroke(const Plane& plane)
{
    const int first = std::clamp(std::min(plane.width, plane.height) / kBlocksPerSide, kLeastBlock, kMostBlock);
    const Grid paper = Paper(plane, first);
    return StrokeWidth(plane, paper, RatioThreshold(plane, paper));
}

// For each paper level, the most luminance whose ratio is at most threshold (-1 for none).
std::array<std::int16_t, 256> Limits(int threshold)
{
    const Ratio ratio;
    std::array<std::int16_t, 256> limits{};
    for (int paper = 0; paper < 256; ++paper) {
        int most = -1;
        const auto level = static_cast<std::uint8_t>(paper);
        while (most < 254 && ratio(static_cast<std::uint32_t>(most + 1), level) <= threshold)
            ++most;
        limits[static_cast<std::size_t>(paper)] = static_cast<std::int16_t>(most);
    }
    return limits;
}

// What the last pass needs: the paper, and the limits its levels give.
struct Cut {
    const TBitmap& source;
    const Grid& paper;
    int scale;                           // of the plane the paper was estimated on
    std::array<std::int16_t, 256> limits; // for each paper level, the most luminance of ink
    int speck;                           // the least pixels of a component of ink that stays
};

// Row y of the result: each stretch of kPaperStep pixels binarized at the
// most luminance its paper allows ink, neighbouring stretches of the same
// limit in one call.
void ResultRow(const Cut& cut, int y, std::vector<std::uint8_t>& levels, std::uint8_t* result)
{
    const int width = cut.source.GetWidth();
    PaperAlong(cut.paper, y, cut.scale, width, kPaperStep, levels);
    const std::uint8_t* pixels = cut.source.GetScanline(y);
    for (std::size_t first = 0; first < levels.size();) {
        const int limit = cut.limits[levels[first]];
        std::size_t end = first + 1;
        while (end < levels.size() && cut.limits[levels[end]] == limit)
            ++end;
        const int x = static_cast<int>(first) * kPaperStep;
        const int pixelsInRun = std::min(width, static_cast<int>(end) * kPaperStep) - x;
        BinarizeRow(pixels + 3 * x, result + 3 * x, static_cast<std::size_t>(pixelsInRun), limit);
        first = end;
    }
}

// Rows [first, last) of the result, at rowAt(y). A speck of fewer than n pixels
// spans fewer than n rows, so the rows binarized with n more on either side
// hold whole every speck that touches the band, and at least n pixels of
// every bigger component: despeckled by themselves, the band's own rows
// come out as the whole picture's despeckle would leave them.
template <class RowAt>
void ResultBand(const Cut& cut, RowAt rowAt, int first, int last)
{
    const int width = cut.source.GetWidth();
    const int top = std::max(0, first - cut.speck);
    const int bottom = std::min(cut.source.GetHeight(), last + cut.speck);
    std::vector<std::uint8_t> levels;
    TBitmap band;
    band.WriteRows(width, bottom - top, [&](int y, std::uint8_t* row) { ResultRow(cut, top + y, levels, row); });
    Despeckle(band, cut.speck);
    for (int y = first; y < last; ++y)
        std::memcpy(rowAt(y), band.GetScanline(y - top), 3 * static_cast<std::size_t>(width));
}

std::unique_ptr<TBitmap> PageResult(const TBitmap& source)
{
    auto result = std::make_unique<TBitmap>();
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    result->SetResolution(source.GetResolution());
    if (source.Empty()) {
        result->SetSize(width, height);
        return result;
    }
    const Plane plane = ReducedPlane(source);
    const int stroke = FirstStroke(plane);
    const Grid paper = Paper(plane, std::clamp(kStrokesPerBlock * stroke, kLeastBlock, kMostBlock));
    const int strokePixels = stroke * plane.scale;
    const Cut cut{source, paper, plane.scale, Limits(RatioThreshold(plane, paper)),
                  std::min(kMostSpeck, strokePixels * strokePixels / 2)};
    const int rows = std::max(kDespeckleBand, 8 * cut.speck);
    result->WriteAllRows(width, height, [&](auto rowAt) {
        // Pieces rather than ranges: a band costs as its ink does, so the
        // threads take the next band as they finish one.
        ForEachPiece(width, height, (height + rows - 1) / rows, [&](int band) {
            ResultBand(cut, rowAt, band * rows, std::min(height, (band + 1) * rows));
        }, [] {});
    });
    return result;
}

} // namespace

std::unique_ptr<TBitmap> BinarizePage(const TBitmap& source)
{
    try {
        return PageResult(source);
    } catch (const std::bad_alloc&) {
        throw Exception(_("not enough memory for the binarized picture"));
    }
}
