#include "imaging/localthreshold.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/pool.h"
#include "imaging/localthreshold_blocks.h"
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

// Bradley's windows from this radius on are weighed a block of columns at
// a time: below it a block's bounds on the window's sum are too loose to
// decide most pixels.
constexpr int kLeastBlockRadius = 32;

// The bands of rows for each thread where they share the rows they meet at.
constexpr int kBandsForEachThread = 1;

// How a method's windows are summed.
enum class Squares { None, Narrow, Wide };

// A picture's window, cut to it: the radii along each side, each column's
// count of pixels, and how the method's sums of squares are kept; where
// its windows are weighed a block at a time, 1 over the least and the
// most count of each block's columns.
struct Geometry {
    int width, height;
    int radiusX, radiusY;
    std::vector<std::uint32_t> columns;
    Squares squares = Squares::None;
    bool blocks = false;
    std::vector<double> leastInverse, mostInverse;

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

    // Weighs the windows a block of columns at a time.
    void UseBlocks()
    {
        blocks = true;
        for (std::size_t first = 0; first < columns.size(); first += localblocks::kBlock) {
            const auto block = columns.begin() + static_cast<std::ptrdiff_t>(first);
            const auto [least, most] = std::minmax_element(
                block, block + static_cast<std::ptrdiff_t>(std::min(localblocks::kBlock, columns.size() - first)));
            leastInverse.push_back(1.0 / *least);
            mostInverse.push_back(1.0 / *most);
        }
    }

    std::uint32_t RowsAt(int y) const
    {
        return static_cast<std::uint32_t>(std::min(y + radiusY, height - 1) - std::max(y - radiusY, 0) + 1);
    }
};

// Where band b of bands begins, the bands cutting the picture's rows evenly.
int BandFirst(const Geometry& g, int bands, int b)
{
    return static_cast<int>(std::int64_t{g.height} * b / bands);
}

// How the rows are cut into bands for the pool. Where every band is at
// least twice the window's reach high, the luminance of the rows within
// that reach of either end of a band is taken once, before the bands, and
// read by each band whose windows cover it (shared), with the column sums
// over those rows that a band starts from; else each band takes the
// luminance of the rows above and below it that its windows cover itself.
// Bands of the first kind are kept to kBandsForEachThread for each thread,
// so that the rows they share (two reaches for each) stay few beside the
// picture; one thread takes the picture as one band, which shares nothing.
struct BandCut {
    int bands;
    bool shared;
};

BandCut CutFor(const Geometry& g)
{
    const int threads = std::max(ThreadsForPicture(g.width, g.height), 1);
    if (threads == 1)
        return {1, false};
    const int tall = g.height / (std::max(2 * g.radiusY, 1) * threads);
    if (tall >= 1)
        return {threads * std::min(tall, kBandsForEachThread), true};
    // Bands of rows for the pool, each at least four windows high where the
    // picture allows, as such a band first sums the window's rows above its own.
    const int fourWindows = std::max(1, g.height / (4 * (2 * g.radiusY + 1)));
    return {std::max(std::min(PiecesFor(g.width, g.height, g.height), fourWindows), std::min(threads, g.height)),
            false};
}

// Column sums of a window's rows, and of their squares where the method needs them.
struct ColumnSums {
    std::vector<std::uint32_t> sums, squares;

    explicit ColumnSums(const Geometry& g)
        : sums(static_cast<std::size_t>(g.width)), squares(g.squares != Squares::None ? sums.size() : 0)
    {
    }

    void Add(const std::uint8_t* luma)
    {
        localrows::AddColumns(luma, sums.data(), squares.empty() ? nullptr : squares.data(), sums.size());
    }

    void Add(const ColumnSums& other)
    {
        std::transform(sums.begin(), sums.end(), other.sums.begin(), sums.begin(), std::plus<>());
        std::transform(squares.begin(), squares.end(), other.squares.begin(), squares.begin(), std::plus<>());
    }
};

// The shared rows of bands cut as BandCut says: for each band, the
// radiusY rows at its top (part 2 b) and those at its bottom (part 2 b + 1),
// their luminance and column sums taken on the pool, a part at a time.
class SharedRows {
public:
    SharedRows(const TBitmap& source, const Geometry& g, const BandCut& cut)
        : g_(g), bands_(cut.bands), reach_(cut.shared ? g.radiusY : 0),
          luma_(std::make_unique_for_overwrite<std::uint8_t[]>(Parts() * reach_ * static_cast<std::size_t>(g.width)))
    {
        if (!cut.shared)
            return;
        parts_.assign(Parts(), ColumnSums(g));
        ForEachPiece(g.width, g.height, static_cast<int>(Parts()), [&](int part) {
            for (int i = 0; i < reach_; ++i) {
                std::uint8_t* row = At(part, i);
                localrows::Luma(source.GetScanline(PartFirst(part) + i), row, static_cast<std::size_t>(g_.width));
                parts_[part].Add(row);
            }
        }, {});
    }

    bool Active() const { return !parts_.empty(); }

    // Row y's luminance if it is one of the shared rows, else null.
    const std::uint8_t* Row(int y) const
    {
        if (reach_ == 0)
            return nullptr;
        int b = static_cast<int>(std::int64_t{y} * bands_ / g_.height);
        while (BandFirst(g_, bands_, b + 1) <= y)
            ++b;
        while (BandFirst(g_, bands_, b) > y)
            --b;
        if (y < PartFirst(2 * b) + reach_)
            return At(2 * b, y - PartFirst(2 * b));
        if (y >= PartFirst(2 * b + 1))
            return At(2 * b + 1, y - PartFirst(2 * b + 1));
        return nullptr;
    }

    // Into sums, the column sums over the radiusY rows above band b and the radiusY at its top.
    void AddAround(int b, ColumnSums& sums) const
    {
        if (b > 0)
            sums.Add(parts_[2 * b - 1]);
        sums.Add(parts_[2 * b]);
    }

private:
    std::size_t Parts() const { return 2 * static_cast<std::size_t>(bands_); }

    int PartFirst(int part) const
    {
        return part % 2 == 0 ? BandFirst(g_, bands_, part / 2) : BandFirst(g_, bands_, part / 2 + 1) - reach_;
    }

    std::uint8_t* At(int part, int i) const
    {
        return luma_.get() + (static_cast<std::size_t>(part) * reach_ + i) * g_.width;
    }

    const Geometry& g_;
    int bands_, reach_;
    std::unique_ptr<std::uint8_t[]> luma_;
    std::vector<ColumnSums> parts_;
};

// The windows of the rows of one band in turn, for the vector kernels:
// the luminance of the rows the window covers (the shared rows where they
// are, the band's own in a ring) and the prefix sums along the current
// row of the column sums over them, with radiusX zero columns either side
// so that every window reads the same span of prefix sums.
class Band {
public:
    Band(const TBitmap& source, const Geometry& geometry, const SharedRows& shared, int band, int first, int last)
        : source_(source), g_(geometry), shared_(shared), ringRows_(RingRows(first, last)),
          padded_(static_cast<std::size_t>(g_.width) + 2 * static_cast<std::size_t>(g_.radiusX)),
          ring_(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(ringRows_) * g_.width)),
          zeros_(g_.width), sums_(g_), blockSums_(g_.blocks ? localblocks::BlocksIn(sums_.sums.size()) : 0),
          blockPrefix_(g_.blocks ? localblocks::PrefixSize(sums_.sums.size(), static_cast<std::size_t>(g_.radiusX)) : 0),
          sumPrefix_(g_.blocks ? 0 : padded_ + 1), squarePrefix_(g_.squares == Squares::Narrow ? padded_ + 1 : 0),
          squarePrefixWide_(g_.squares == Squares::Wide ? padded_ + 1 : 0),
          bits_((static_cast<std::size_t>(g_.width) + 7) / 8), y_(first)
    {
        ColumnSums& sums = sums_;
        if (shared_.Active()) {
            shared_.AddAround(band, sums);
            sums.Add(Enter(first + g_.radiusY));
        } else {
            for (int y = std::max(first - g_.radiusY, 0); y <= std::min(first + g_.radiusY, g_.height - 1); ++y)
                sums.Add(Enter(y));
        }
        if (g_.blocks) {
            localblocks::SetBlocks(sums.sums.data(), blockSums_.data(), sums.sums.size());
            return;
        }
        localrows::SetPrefix(sums.sums.data(), sums.squares.empty() ? nullptr : sums.squares.data(), Prefixes(),
                             static_cast<std::size_t>(g_.width));
        FillRightColumns();
    }

    // The current row's windows.
    localrows::RowWindows Windows()
    {
        return {Row(y_),
                sumPrefix_.data(),
                OrNull(squarePrefix_),
                OrNull(squarePrefixWide_),
                g_.columns.data(),
                2 * static_cast<std::size_t>(g_.radiusX) + 1,
                g_.RowsAt(y_),
                static_cast<std::size_t>(g_.width)};
    }

    // The current row's windows, where they are weighed a block at a time.
    localblocks::BlockRow BlockWindows()
    {
        return {Row(y_),
                sums_.sums.data(),
                blockSums_.data(),
                blockPrefix_.data(),
                g_.columns.data(),
                g_.leastInverse.data(),
                g_.mostInverse.data(),
                static_cast<std::size_t>(g_.radiusX),
                g_.RowsAt(y_),
                static_cast<std::size_t>(g_.width)};
    }

    // The next row made current.
    void Next()
    {
        const int leaving = y_ - g_.radiusY, entering = y_ + g_.radiusY + 1;
        if (entering < g_.height)
            Move(Enter(entering), Row(leaving));
        else if (leaving >= 0)
            Move(zeros_.data(), Row(leaving));
        ++y_;
    }

    std::uint8_t* Bits() { return bits_.data(); }

private:
    template <class T>
    static T* OrNull(std::vector<T>& prefix)
    {
        return prefix.empty() ? nullptr : prefix.data();
    }

    // Enough rows for the band's own in a window and the one entering it:
    // where the shared rows are, just those between them.
    int RingRows(int first, int last) const
    {
        const int own = shared_.Active() ? last - first - 2 * g_.radiusY : g_.height;
        return std::max(std::min({2 * g_.radiusY + 2, g_.height, own}), 1);
    }

    std::uint8_t* RingRow(int y) { return ring_.get() + static_cast<std::size_t>(y % ringRows_) * g_.width; }

    // Row y's luminance (a row above the picture's top reads as zeros).
    const std::uint8_t* Row(int y)
    {
        if (y < 0)
            return zeros_.data();
        const std::uint8_t* row = shared_.Row(y);
        return row ? row : RingRow(y);
    }

    // Row y's luminance, taken now unless it is shared.
    const std::uint8_t* Enter(int y)
    {
        if (const std::uint8_t* row = shared_.Row(y))
            return row;
        localrows::Luma(source_.GetScanline(y), RingRow(y), static_cast<std::size_t>(g_.width));
        return RingRow(y);
    }

    // The prefix sums of the columns from radiusX on, the ones the picture's pixels are in.
    localrows::Prefixes Prefixes()
    {
        const std::size_t r = static_cast<std::size_t>(g_.radiusX);
        return {sumPrefix_.data() + r, squarePrefix_.empty() ? nullptr : squarePrefix_.data() + r,
                squarePrefixWide_.empty() ? nullptr : squarePrefixWide_.data() + r};
    }

    // A row into the window's sums and another out of them.
    void Move(const std::uint8_t* entering, const std::uint8_t* leaving)
    {
        if (g_.blocks) {
            localblocks::MoveColumns(entering, leaving, sums_.sums.data(), blockSums_.data(), sums_.sums.size());
            return;
        }
        localrows::MovePrefix(entering, leaving, Prefixes(), static_cast<std::size_t>(g_.width));
        FillRightColumns();
    }

    // The zero columns past the right edge add nothing to the prefix sums.
    void FillRightColumns()
    {
        const auto fill = [this](auto& prefix) {
            if (!prefix.empty())
                std::fill(prefix.end() - g_.radiusX, prefix.end(), prefix[prefix.size() - 1 - g_.radiusX]);
        };
        fill(sumPrefix_);
        fill(squarePrefix_);
        fill(squarePrefixWide_);
    }

    const TBitmap& source_;
    const Geometry& g_;
    const SharedRows& shared_;
    int ringRows_;
    std::size_t padded_;
    std::unique_ptr<std::uint8_t[]> ring_;
    std::vector<std::uint8_t> zeros_;
    ColumnSums sums_;
    std::vector<std::uint64_t> blockSums_, blockPrefix_;
    std::vector<std::uint32_t> sumPrefix_, squarePrefix_;
    std::vector<double> squarePrefixWide_;
    std::vector<std::uint8_t> bits_;
    int y_;
};

// Runs work(band, first, last) for bands of rows on the pool.
template <class Work>
void ForEachBand(const TBitmap& source, const Geometry& g, const BandCut& cut, const SharedRows& shared, Work work)
{
    ForEachPiece(g.width, g.height, cut.bands, [&](int piece) {
        const int first = BandFirst(g, cut.bands, piece), last = BandFirst(g, cut.bands, piece + 1);
        if (first < last) {
            Band band(source, g, shared, piece, first, last);
            work(band, first, last);
        }
    }, {});
}

// A result whose rows get their levels from levels(band, bits, pixels),
// which sets bits, each pixel's level, or the pixels themselves (and returns true).
template <class Levels>
std::unique_ptr<TBitmap> Decided(const TBitmap& source, const Geometry& g, const BandCut& cut,
                                 const SharedRows& shared, Levels levels)
{
    auto result = localexact::NewResult();
    result->WriteAllRows(g.width, g.height, [&](auto rowAt) {
        ForEachBand(source, g, cut, shared, [&](Band& band, int first, int last) {
            for (int y = first; y < last; ++y) {
                if (!levels(band, band.Bits(), rowAt(y)))
                    localrows::SpreadBits(band.Bits(), rowAt(y), static_cast<std::size_t>(g.width));
                band.Next();
            }
        });
    });
    result->SetResolution(source.GetResolution());
    return result;
}

localexact::WolfExtremes WolfExtremesOf(const TBitmap& source, const Geometry& g, const BandCut& cut,
                                        const SharedRows& shared)
{
    localexact::WolfExtremes extremes{255, 1, 0};
    std::mutex merge;
    ForEachBand(source, g, cut, shared, [&](Band& band, int first, int last) {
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
    const BandCut cut = CutFor(g);
    const SharedRows shared(source, g, cut);
    const int k = std::clamp(settings.kThousandths, 0, 1000);
    const int t = std::clamp(settings.percent, 0, 100);
    switch (settings.method) {
    case LocalMethod::Sauvola:
        return Decided(source, g, cut, shared, [k](Band& band, std::uint8_t* levels, std::uint8_t*) {
            localrows::SauvolaLevels(band.Windows(), k, levels);
            return false;
        });
    case LocalMethod::Wolf: {
        const localexact::WolfExtremes extremes = WolfExtremesOf(source, g, cut, shared);
        return Decided(source, g, cut, shared, [k, &extremes](Band& band, std::uint8_t* levels, std::uint8_t*) {
            localrows::WolfLevels(band.Windows(), k, extremes, levels);
            return false;
        });
    }
    case LocalMethod::Bradley:
        break;
    }
    if (g.radiusX >= kLeastBlockRadius) {
        g.UseBlocks();
        return Decided(source, g, cut, shared, [t](Band& band, std::uint8_t* levels, std::uint8_t* pixels) {
            localblocks::BradleyLevels(band.BlockWindows(), t, levels, pixels);
            return true;
        });
    }
    return Decided(source, g, cut, shared, [t](Band& band, std::uint8_t* levels, std::uint8_t*) {
        localrows::BradleyLevels(band.Windows(), t, levels);
        return false;
    });
}
