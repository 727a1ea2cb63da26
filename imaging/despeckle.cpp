#include "imaging/despeckle.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "core/pool.h"
#include "imaging/despeckle_rows.h"

namespace {

// A stretch [first, end) of black pixels in a row, and its place in the
// forest of components: parent is the index of another run of the same
// component, or its own at the component's root, where pixels counts the
// component's pixels up to the least that keeps it.
struct Run {
    std::int32_t first;
    std::int32_t end;
    std::uint32_t parent;
    std::uint32_t pixels;
};

// The first pixel from x on (or width) whose bit is black, or is not.
std::size_t NextBit(const std::uint64_t* words, std::size_t x, std::size_t width, bool black)
{
    if (x >= width)
        return width;
    const std::uint64_t flip = black ? 0 : ~std::uint64_t{0};
    std::size_t w = x / 64;
    std::uint64_t word = (words[w] ^ flip) & (~std::uint64_t{0} << (x % 64));
    const std::size_t count = (width + 63) / 64;
    while (word == 0) {
        if (++w == count)
            return width;
        word = words[w] ^ flip;
    }
    return std::min(width, 64 * w + static_cast<std::size_t>(std::countr_zero(word)));
}

// How many runs of black pixels words holds.
std::size_t RunsIn(const std::uint64_t* words, std::size_t count)
{
    std::size_t runs = 0;
    std::uint64_t before = 0; // the last bit of the word before, at the bottom
    for (std::size_t w = 0; w < count; ++w) {
        runs += static_cast<std::size_t>(std::popcount(words[w] & ~((words[w] << 1) | before)));
        before = words[w] >> 63;
    }
    return runs;
}

class Components {
public:
    Components(std::uint32_t keep, std::size_t runs, int rows) : keep_(keep)
    {
        runs_.reserve(runs);
        rowStarts_.reserve(static_cast<std::size_t>(rows) + 1);
    }

    // The runs of one row, given as its black pixels' bits, joined with
    // those of the row above that touch them, diagonally included.
    void AddRow(const std::uint64_t* words, std::size_t width)
    {
        const std::size_t above = rowStarts_.empty() ? 0 : rowStarts_.back();
        const std::size_t here = runs_.size();
        rowStarts_.push_back(here);
        for (std::size_t x = NextBit(words, 0, width, true); x < width;) {
            const std::size_t end = NextBit(words, x, width, false);
            assert(runs_.size() < std::numeric_limits<std::uint32_t>::max());
            const auto index = static_cast<std::uint32_t>(runs_.size());
            runs_.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(end), index,
                             std::min(static_cast<std::uint32_t>(end - x), keep_)});
            x = NextBit(words, end, width, true);
        }
        JoinRows(above, here, runs_.size());
    }

    // Whitens the runs of every component of fewer than keep pixels; row y at rowAt(y).
    template <class RowAt>
    void WhitenSmall(RowAt rowAt)
    {
        rowStarts_.push_back(runs_.size());
        for (std::size_t y = 0; y + 1 < rowStarts_.size(); ++y)
            for (std::size_t i = rowStarts_[y]; i < rowStarts_[y + 1]; ++i)
                if (runs_[Root(static_cast<std::uint32_t>(i))].pixels < keep_)
                    std::memset(rowAt(static_cast<int>(y)) + 3 * static_cast<std::size_t>(runs_[i].first), 255,
                                3 * static_cast<std::size_t>(runs_[i].end - runs_[i].first));
    }

private:
    // Runs [above, here) of the row above against [here, end) of this one,
    // in order along both: two touch where each begins at most one pixel
    // past the other's end.
    void JoinRows(std::size_t above, std::size_t here, std::size_t end)
    {
        std::size_t a = above;
        for (std::size_t b = here; b < end; ++b) {
            while (a < here && runs_[a].end < runs_[b].first)
                ++a;
            for (std::size_t c = a; c < here && runs_[c].first <= runs_[b].end; ++c)
                Join(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(b));
        }
    }

    std::uint32_t Root(std::uint32_t i)
    {
        while (runs_[i].parent != i) {
            runs_[i].parent = runs_[runs_[i].parent].parent; // halves the path
            i = runs_[i].parent;
        }
        return i;
    }

    void Join(std::uint32_t a, std::uint32_t b)
    {
        a = Root(a);
        b = Root(b);
        if (a == b)
            return;
        if (a > b)
            std::swap(a, b); // the older run stays root, so paths point up the picture
        runs_[b].parent = a;
        runs_[a].pixels = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(std::uint64_t{runs_[a].pixels} + runs_[b].pixels, keep_));
    }

    std::uint32_t keep_;
    std::vector<Run> runs_;
    std::vector<std::size_t> rowStarts_;
};

} // namespace

void Despeckle(TBitmap& result, int minimumPixels)
{
    if (minimumPixels <= 1 || result.Empty())
        return; // no component has fewer than one pixel
    const int width = result.GetWidth(), height = result.GetHeight();
    // Each row's black pixels as bits, on the kernels' threads: a
    // twenty-fourth of the picture's memory, which tells how many runs to
    // make room for before any is made.
    const std::size_t count = (static_cast<std::size_t>(width) + 63) / 64;
    std::vector<std::uint64_t> bits(count * static_cast<std::size_t>(height));
    std::vector<std::size_t> runs(static_cast<std::size_t>(height));
    const TBitmap& rows = result;
    ForEachRowRange(width, height, [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            std::uint64_t* words = bits.data() + count * static_cast<std::size_t>(y);
            despecklerows::BlackBits(rows.GetScanline(y), words, static_cast<std::size_t>(width));
            runs[static_cast<std::size_t>(y)] = RunsIn(words, count);
        }
    });
    Components components(static_cast<std::uint32_t>(minimumPixels), std::reduce(runs.begin(), runs.end()), height);
    for (int y = 0; y < height; ++y)
        components.AddRow(bits.data() + count * static_cast<std::size_t>(y), static_cast<std::size_t>(width));
    components.WhitenSmall([&](int y) { return result.GetScanline(y); });
}
