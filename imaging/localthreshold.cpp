#include "imaging/localthreshold.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/pool.h"
#include "imaging/localthreshold_exact.h"
#include "imaging/localthreshold_rows.h"

namespace {

// The largest windows whose sums of squares (Sauvola, Wolf) or sums
// (Bradley) of luminances up to 254 stay below 2^32, the vector kernels'
// lanes; beyond the first, Sauvola and Wolf take the sums of squares in
// doubles, up to windows whose sums stay below 2^31 and whose columns'
// sums of squares do.
constexpr std::int64_t kMostForSquares = 0xFFFFFFFF / (254 * 254);
constexpr std::int64_t kMostForSums = 0xFFFFFFFF / 254;
constexpr std::int64_t kMostForWideSquares = 0x7FFFFFFF / 254;
constexpr std::int64_t kMostRowsForWideSquares = 0x7FFFFFFF / (254 * 254);

// How a method's windows are summed.
enum class Squares { None, Narrow, Wide };

// A picture's window, cut to it: the radii along each side, each column's
// count of pixels, and how the method's sums of squares are kept.
struct Geometry {
    int width, height;
    int radiusX, radiusY;
    std::vector<std::uint32_t> columns;
    Squares squares = Squares::None;

    Geometry(const TBitmap& source, int radius)
        : width(source.GetWidth()), height(source.GetHeight()), radiusX(std::min(radius, width - 1)),
          radiusY(std::min(radius, height - 1)), columns(static_cast<std::size_t>(width))
    {
        for (int x = 0; x < width; ++x)
            columns[x] = static_cast<std::uint32_t>(std::min(x + radiusX, width - 1) - std::max(x - radiusX, 0) + 1);
    }

    std::int64_t MostPixels() const { return std::int64_t{2 * radiusX + 1} * (2 * radiusY + 1); }

    // Whether the vector kernels can sum these windows, and how.
    bool Fit(bool withSquares)
    {
        if (!withSquares)
            return MostPixels() <= kMostForSums;
        squares = MostPixels() <= kMostForSquares ? Squares::Narrow : Squares::Wide;
        return MostPixels() <= kMostForWideSquares && 2 * radiusY + 1 <= kMostRowsForWideSquares;
    }

    std::uint32_t RowsAt(int y) const
    {
        return static_cast<std::uint32_t>(std::min(y + radiusY, height - 1) - std::max(y - radiusY, 0) + 1);
    }
};

// The windows of the rows of one band in turn, for the vector kernels:
// the luminance of the rows the window covers in a ring, the column sums
// over them (with radiusX zero columns either side, so every window reads
// the same span of prefix sums) and their prefix sums along the current row.
class Band {
public:
    Band(const TBitmap& source, const Geometry& geometry, int first)
        : source_(source), g_(geometry), ringRows_(std::min(2 * g_.radiusY + 2, g_.height)),
          padded_(static_cast<std::size_t>(g_.width) + 2 * static_cast<std::size_t>(g_.radiusX)),
          ring_(static_cast<std::size_t>(ringRows_) * g_.width), zeros_(g_.width), sums_(padded_),
          squares_(g_.squares != Squares::None ? padded_ : 0), sumPrefix_(padded_ + 1),
          squarePrefix_(g_.squares == Squares::Narrow ? padded_ + 1 : 0),
          squarePrefixWide_(g_.squares == Squares::Wide ? padded_ + 1 : 0), bits_((static_cast<std::size_t>(g_.width) + 7) / 8), y_(first)
    {
        for (int y = std::max(first - g_.radiusY, 0); y <= std::min(first + g_.radiusY, g_.height - 1); ++y)
            Move(y, -1);
    }

    // The current row's windows.
    localrows::RowWindows Windows()
    {
        localrows::Prefix(sums_.data(), OrNull(squarePrefix_) ? squares_.data() : nullptr, sumPrefix_.data(),
                          OrNull(squarePrefix_), padded_);
        if (!squarePrefixWide_.empty())
            localrows::WidePrefix(squares_.data(), squarePrefixWide_.data(), padded_);
        return {LumaRow(y_),
                sumPrefix_.data(),
                OrNull(squarePrefix_),
                squarePrefixWide_.empty() ? nullptr : squarePrefixWide_.data(),
                g_.columns.data(),
                2 * static_cast<std::size_t>(g_.radiusX) + 1,
                g_.RowsAt(y_),
                static_cast<std::size_t>(g_.width)};
    }

    // The next row made current.
    void Next()
    {
        const int leaving = y_ - g_.radiusY, entering = y_ + g_.radiusY + 1;
        if (entering < g_.height)
            Move(entering, leaving);
        else if (leaving >= 0)
            Move(-1, leaving);
        ++y_;
    }

    std::uint8_t* Bits() { return bits_.data(); }

private:
    // The sums of squares, or null where the method needs none.
    static std::uint32_t* OrNull(std::vector<std::uint32_t>& sums) { return sums.empty() ? nullptr : sums.data(); }

    std::uint8_t* LumaRow(int y) { return ring_.data() + static_cast<std::size_t>(y % ringRows_) * g_.width; }

    // Row entering (if any, >= 0) into the column sums and row leaving out of them.
    void Move(int entering, int leaving)
    {
        const std::uint8_t* in = zeros_.data();
        if (entering >= 0) {
            localrows::Luma(source_.GetScanline(entering), LumaRow(entering), static_cast<std::size_t>(g_.width));
            in = LumaRow(entering);
        }
        const std::uint8_t* out = leaving >= 0 ? LumaRow(leaving) : zeros_.data();
        std::uint32_t* squares = OrNull(squares_);
        localrows::MoveColumns(in, out, sums_.data() + g_.radiusX, squares ? squares + g_.radiusX : nullptr,
                               static_cast<std::size_t>(g_.width));
    }

    const TBitmap& source_;
    const Geometry& g_;
    int ringRows_;
    std::size_t padded_;
    std::vector<std::uint8_t> ring_, zeros_;
    std::vector<std::uint32_t> sums_, squares_, sumPrefix_, squarePrefix_;
    std::vector<double> squarePrefixWide_;
    std::vector<std::uint8_t> bits_;
    int y_;
};

// Bands of rows for the pool: a few for each thread, but each at least
// four windows high where the picture allows, as a band first sums the
// window's rows above its own.
int BandsFor(const Geometry& g)
{
    const int tall = std::max(1, g.height / (4 * (2 * g.radiusY + 1)));
    const int pieces = PiecesFor(g.width, g.height, g.height);
    return std::max(std::min(pieces, tall), std::min(CurrentKernelSplit().threads, g.height));
}

// Runs work(band, first, last) for bands of rows on the pool.
template <class Work>
void ForEachBand(const TBitmap& source, const Geometry& g, Work work)
{
    const int bands = BandsFor(g);
    ForEachPiece(g.width, g.height, bands, [&](int piece) {
        const int first = static_cast<int>(std::int64_t{g.height} * piece / bands);
        const int last = static_cast<int>(std::int64_t{g.height} * (piece + 1) / bands);
        if (first < last) {
            Band band(source, g, first);
            work(band, first, last);
        }
    }, {});
}

// A result whose rows get their levels from levels(windows, bits).
template <class Levels>
std::unique_ptr<TBitmap> Decided(const TBitmap& source, const Geometry& g, Levels levels)
{
    auto result = localexact::NewResult();
    result->WriteAllRows(g.width, g.height, [&](auto rowAt) {
        ForEachBand(source, g, [&](Band& band, int first, int last) {
            for (int y = first; y < last; ++y) {
                levels(band.Windows(), band.Bits());
                localrows::SpreadBits(band.Bits(), rowAt(y), static_cast<std::size_t>(g.width));
                band.Next();
            }
        });
    });
    result->SetResolution(source.GetResolution());
    return result;
}

localexact::WolfExtremes WolfExtremesOf(const TBitmap& source, const Geometry& g)
{
    localexact::WolfExtremes extremes{255, 1, 0};
    std::mutex merge;
    ForEachBand(source, g, [&](Band& band, int first, int last) {
        localexact::WolfExtremes own{255, 1, 0};
        for (int y = first; y < last; ++y) {
            const localrows::RowWindows windows = band.Windows();
            own.least = std::min<int>(own.least, *std::min_element(windows.luma, windows.luma + windows.width));
            localrows::WidenSpread(windows, own);
            band.Next();
        }
        const std::lock_guard lock(merge);
        localexact::MergeExtremes(extremes, own);
    });
    return extremes;
}

} // namespace

LocalThreshold LocalDefaults(LocalMethod method, int pictureWidth)
{
    switch (method) {
    case LocalMethod::Sauvola:
        return {method, 31, 340, 15};
    case LocalMethod::Wolf:
        return {method, 31, 500, 15};
    case LocalMethod::Bradley:
        break;
    }
    return {method, std::max(pictureWidth / 8, 1) | 1, 340, 15};
}

std::unique_ptr<TBitmap> BinarizeLocal(const TBitmap& source, const LocalThreshold& settings)
{
    if (source.Empty())
        return BinarizeLocalReference(source, settings);
    Geometry g(source, LocalRadius(settings.window));
    if (!g.Fit(settings.method != LocalMethod::Bradley))
        return BinarizeLocalReference(source, settings);
    const int k = std::clamp(settings.kThousandths, 0, 1000);
    const int t = std::clamp(settings.percent, 0, 100);
    switch (settings.method) {
    case LocalMethod::Sauvola:
        return Decided(source, g, [k](const localrows::RowWindows& w, std::uint8_t* levels) {
            localrows::SauvolaLevels(w, k, levels);
        });
    case LocalMethod::Wolf: {
        const localexact::WolfExtremes extremes = WolfExtremesOf(source, g);
        return Decided(source, g, [k, &extremes](const localrows::RowWindows& w, std::uint8_t* levels) {
            localrows::WolfLevels(w, k, extremes, levels);
        });
    }
    case LocalMethod::Bradley:
        break;
    }
    return Decided(source, g, [t](const localrows::RowWindows& w, std::uint8_t* levels) {
        localrows::BradleyLevels(w, t, levels);
    });
}
