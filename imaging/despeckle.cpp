#include "imaging/despeckle.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

bool IsBlack(const std::uint8_t* pixel)
{
    return (pixel[0] | pixel[1] | pixel[2]) == 0;
}

class Components {
public:
    explicit Components(std::uint32_t keep) : keep_(keep) {}

    // The runs of one row, joined with those of the row above that touch
    // them, diagonally included.
    void AddRow(const std::uint8_t* row, int width)
    {
        const std::size_t above = rowStarts_.empty() ? 0 : rowStarts_.back();
        const std::size_t here = runs_.size();
        rowStarts_.push_back(here);
        for (int x = 0; x < width;) {
            if (!IsBlack(row + 3 * x)) {
                ++x;
                continue;
            }
            const int first = x;
            while (x < width && IsBlack(row + 3 * x))
                ++x;
            assert(runs_.size() < std::numeric_limits<std::uint32_t>::max());
            const auto index = static_cast<std::uint32_t>(runs_.size());
            runs_.push_back({first, x, index, std::min(static_cast<std::uint32_t>(x - first), keep_)});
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
    Components components(static_cast<std::uint32_t>(minimumPixels));
    const TBitmap& rows = result;
    for (int y = 0; y < height; ++y)
        components.AddRow(rows.GetScanline(y), width);
    components.WhitenSmall([&](int y) { return result.GetScanline(y); });
}
