// Local thresholds the plain way: 64-bit window sums and the integer tests,
// one pixel at a time. Used where a window is too big for the vector
// kernels' 32-bit sums, and as the reference the kernels are checked against.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/pool.h"
#include "imaging/binarize.h"
#include "imaging/localthreshold.h"
#include "imaging/localthreshold_exact.h"

namespace {

using localexact::Window;

void LumaRow(const std::uint8_t* source, std::uint8_t* luma, int width)
{
    for (int x = 0; x < width; ++x)
        luma[x] = static_cast<std::uint8_t>(PixelLuma(source[3 * x], source[3 * x + 1], source[3 * x + 2]));
}

// The window sums of the rows of one band in turn, in 64 bits and one
// pixel at a time: column sums over the window's rows, kept up to date as
// the window moves down a row, and the luminance of the rows the window
// covers in a ring. The plain form, for windows too big for the vector
// kernels' 32-bit sums and as the reference they are checked against.
class BandWindows {
public:
    BandWindows(const TBitmap& source, int radius, int first)
        : source_(source), width_(source.GetWidth()), height_(source.GetHeight()),
          radiusX_(std::min(radius, width_ - 1)), radiusY_(std::min(radius, height_ - 1)),
          ringRows_(std::min(2 * radiusY_ + 2, height_)), ring_(static_cast<std::size_t>(ringRows_) * width_),
          sums_(width_), squares_(width_), windows_(width_), y_(first)
    {
        for (int y = std::max(first - radiusY_, 0); y <= std::min(first + radiusY_, height_ - 1); ++y)
            Enter(y);
    }

    // Row y's luminance; y within the window of the current row.
    const std::uint8_t* Luma(int y) const { return ring_.data() + static_cast<std::size_t>(y % ringRows_) * width_; }

    // The windows of the current row's pixels, then the next row made current.
    const std::vector<Window>& Row()
    {
        Horizontal();
        const int leaving = y_ - radiusY_, entering = y_ + radiusY_ + 1;
        if (leaving >= 0)
            Leave(leaving);
        if (entering < height_)
            Enter(entering);
        ++y_;
        return windows_;
    }

    int CurrentRow() const { return y_; }

private:
    void Enter(int y)
    {
        std::uint8_t* luma = ring_.data() + static_cast<std::size_t>(y % ringRows_) * width_;
        LumaRow(source_.GetScanline(y), luma, width_);
        for (int x = 0; x < width_; ++x) {
            sums_[x] += luma[x];
            squares_[x] += luma[x] * luma[x];
        }
    }

    void Leave(int y)
    {
        const std::uint8_t* luma = Luma(y);
        for (int x = 0; x < width_; ++x) {
            sums_[x] -= luma[x];
            squares_[x] -= luma[x] * luma[x];
        }
    }

    // Each pixel's window from the column sums, by a running sum along the row.
    void Horizontal()
    {
        const std::int64_t rows = std::min(y_ + radiusY_, height_ - 1) - std::max(y_ - radiusY_, 0) + 1;
        std::int64_t sum = 0, squares = 0;
        for (int x = 0; x < radiusX_; ++x) {
            sum += sums_[x];
            squares += squares_[x];
        }
        for (int x = 0; x < width_; ++x) {
            if (x + radiusX_ < width_) {
                sum += sums_[x + radiusX_];
                squares += squares_[x + radiusX_];
            }
            if (x - radiusX_ - 1 >= 0) {
                sum -= sums_[x - radiusX_ - 1];
                squares -= squares_[x - radiusX_ - 1];
            }
            const std::int64_t columns = std::min(x + radiusX_, width_ - 1) - std::max(x - radiusX_, 0) + 1;
            windows_[x] = {rows * columns, sum, squares};
        }
    }

    const TBitmap& source_;
    int width_, height_;
    int radiusX_, radiusY_;
    int ringRows_;
    std::vector<std::uint8_t> ring_;
    std::vector<std::int64_t> sums_, squares_;
    std::vector<Window> windows_;
    int y_;
};

// Runs decide(luma, window) for every pixel of every row, on the pool, into result.
template <class Decide>
std::unique_ptr<TBitmap> Decided(const TBitmap& source, int radius, Decide decide)
{
    auto result = localexact::NewResult();
    const int width = source.GetWidth(), height = source.GetHeight();
    result->WriteAllRows(width, height, [&](auto rowAt) {
        if (width == 0 || height == 0)
            return;
        ForEachRowRange(width, height, [&](int first, int last) {
            BandWindows band(source, radius, first);
            for (int y = first; y < last; ++y) {
                const std::vector<Window>& windows = band.Row();
                const std::uint8_t* luma = band.Luma(y);
                std::uint8_t* row = rowAt(y);
                for (int x = 0; x < width; ++x)
                    std::fill_n(row + 3 * x, 3, decide(luma[x], windows[x]) ? 255 : 0);
            }
        });
    });
    result->SetResolution(source.GetResolution());
    return result;
}

// The picture's least luminance and its window of the largest deviation, for Wolf's method.
localexact::WolfExtremes WolfExtremesOf(const TBitmap& source, int radius)
{
    const int width = source.GetWidth(), height = source.GetHeight();
    localexact::WolfExtremes extremes{255, 1, 0};
    std::mutex merge;
    ForEachRowRange(width, height, [&](int first, int last) {
        BandWindows band(source, radius, first);
        localexact::WolfExtremes own{255, 1, 0};
        for (int y = first; y < last; ++y) {
            const std::vector<Window>& windows = band.Row();
            const std::uint8_t* luma = band.Luma(y);
            for (int x = 0; x < width; ++x) {
                own.least = std::min<int>(own.least, luma[x]);
                const localexact::Int128 spread = localexact::Spread(windows[x]);
                if (WiderSpread(spread, windows[x].n, own))
                    own = {own.least, windows[x].n, spread};
            }
        }
        const std::lock_guard lock(merge);
        localexact::MergeExtremes(extremes, own);
    });
    return extremes;
}

} // namespace

std::unique_ptr<TBitmap> BinarizeLocalReference(const TBitmap& source, const LocalThreshold& settings)
{
    const int radius = LocalRadius(settings.window);
    const int k = std::clamp(settings.kThousandths, 0, 1000);
    const int t = std::clamp(settings.percent, 0, 100);
    switch (settings.method) {
    case LocalMethod::Sauvola:
        return Decided(source, radius, [k](int luma, const Window& w) { return localexact::SauvolaWhite(luma, w, k); });
    case LocalMethod::Wolf: {
        if (source.Empty())
            return Decided(source, radius, [](int, const Window&) { return false; });
        const localexact::WolfExtremes extremes = WolfExtremesOf(source, radius);
        return Decided(source, radius,
                       [k, &extremes](int luma, const Window& w) { return localexact::WolfWhite(luma, w, k, extremes); });
    }
    case LocalMethod::Bradley:
        break;
    }
    return Decided(source, radius, [t](int luma, const Window& w) { return localexact::BradleyWhite(luma, w, t); });
}
