#include "imaging/scale.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "core/pool.h"

TExtent FittedExtent(TExtent picture, TExtent box)
{
    if (picture.width <= 0 || picture.height <= 0 || box.width <= 0 || box.height <= 0)
        return {};
    const double scale = std::min({1.0, double(box.width) / picture.width, double(box.height) / picture.height});
    // The side that sets the scale comes out exact; the other is rounded,
    // which may take it a hair over the box, so it is bounded too.
    const auto side = [scale](int length, int room) {
        return std::clamp(static_cast<int>(std::lround(length * scale)), 1, room);
    };
    return {side(picture.width, box.width), side(picture.height, box.height)};
}

namespace {

// Where block i of count blocks over length pixels starts: pixel p belongs
// to block p * count / length, rounded down. The blocks tile the pixels
// without gaps, each at least one pixel long.
int BlockStart(int i, int count, int length)
{
    return static_cast<int>((std::int64_t(i) * length + count - 1) / count);
}

// A byte sum of up to this many rows fits 16 bits (257 * 255 = 65535),
// which the compiler adds 16 or 32 bytes at a time.
constexpr int kNarrowRows = 257;

// The column sums of source rows first to end, 16 bits each. Four rows go
// into the sums at a time, so that the sums are read and written once for
// every four rows rather than for each.
void SumRows(const TBitmap& source, int first, int end, std::uint16_t* sums)
{
    const std::size_t bytes = 3 * std::size_t(source.GetWidth());
    std::fill(sums, sums + bytes, 0);
    int y = first;
    for (; y + 4 <= end; y += 4) {
        const std::uint8_t* a = source.GetScanline(y);
        const std::uint8_t* b = source.GetScanline(y + 1);
        const std::uint8_t* c = source.GetScanline(y + 2);
        const std::uint8_t* d = source.GetScanline(y + 3);
        for (std::size_t i = 0; i < bytes; ++i)
            sums[i] = static_cast<std::uint16_t>(sums[i] + a[i] + b[i] + c[i] + d[i]);
    }
    for (; y < end; ++y) {
        const std::uint8_t* row = source.GetScanline(y);
        for (std::size_t i = 0; i < bytes; ++i)
            sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
    }
}

// The column sums of a band of source rows: 16 bits each while they fit,
// else 32, gathered 257 rows at a time.
class BandSums {
public:
    explicit BandSums(const TBitmap& source) : source_(source), narrow_(3 * std::size_t(source.GetWidth())) {}

    bool Wide() const { return !wide_.empty(); }
    const std::uint16_t* Narrow() const { return narrow_.data(); }
    const std::uint32_t* Wide32() const { return wide_.data(); }

    void Sum(int first, int end)
    {
        if (end - first <= kNarrowRows) {
            wide_.clear();
            return SumRows(source_, first, end, narrow_.data());
        }
        wide_.assign(narrow_.size(), 0);
        for (int part = first; part < end; part += kNarrowRows) {
            SumRows(source_, part, std::min(part + kNarrowRows, end), narrow_.data());
            for (std::size_t i = 0; i < narrow_.size(); ++i)
                wide_[i] += narrow_[i];
        }
    }

private:
    const TBitmap& source_;
    std::vector<std::uint16_t> narrow_;
    std::vector<std::uint32_t> wide_;
};

// Division by a fixed count as a multiplication and a shift, several times
// faster. Exact for every numerator below 256 count, which the rounded sums
// of count bytes are: with 2^shift above 256 count^2, the multiplier's
// excess over 2^shift / count adds less than 1 / count to a quotient, which
// takes none past a whole number. Counts stay below 2^23 so that the
// product fits 64 bits.
class Divisor {
public:
    explicit Divisor(std::uint32_t count)
        : shift_(9 + 2 * std::bit_width(count)), multiplier_((std::uint64_t(1) << shift_) / count + 1)
    {
    }

    std::uint8_t operator()(std::uint32_t numerator) const
    {
        return static_cast<std::uint8_t>((numerator * multiplier_) >> shift_);
    }

private:
    int shift_;
    std::uint64_t multiplier_;
};

// One result row from the column sums of its band of bandRows source rows.
// The blocks of a row are narrowWidth or narrowWidth + 1 columns wide.
template <class Sum>
void WriteBlockMeans(const Sum* sums, const std::vector<int>& columnStarts, int narrowWidth, int bandRows,
                     std::uint8_t* row)
{
    const std::uint32_t narrowCount = std::uint32_t(narrowWidth) * std::uint32_t(bandRows);
    const std::uint32_t wideCount = narrowCount + std::uint32_t(bandRows);
    const Divisor narrow(narrowCount), wide(wideCount);
    for (std::size_t x = 0; x + 1 < columnStarts.size(); ++x) {
        const int first = columnStarts[x];
        const int end = columnStarts[x + 1];
        std::uint32_t blue = 0, green = 0, red = 0;
        for (const Sum* sum = sums + 3 * std::size_t(first); sum != sums + 3 * std::size_t(end); sum += 3) {
            blue += sum[0];
            green += sum[1];
            red += sum[2];
        }
        const bool isNarrow = end - first == narrowWidth;
        const Divisor& divisor = isNarrow ? narrow : wide;
        const std::uint32_t half = (isNarrow ? narrowCount : wideCount) / 2;
        row[3 * x] = divisor(blue + half);
        row[3 * x + 1] = divisor(green + half);
        row[3 * x + 2] = divisor(red + half);
    }
}

// Result rows first to end of extent, from the source, written at top +
// stride * y.
void ScaleRows(const TBitmap& source, TExtent extent, const std::vector<int>& columnStarts, int narrowWidth,
               int first, int end, std::uint8_t* top, std::size_t stride)
{
    BandSums band(source);
    for (int y = first; y < end; ++y) {
        const int firstRow = BlockStart(y, extent.height, source.GetHeight());
        const int endRow = BlockStart(y + 1, extent.height, source.GetHeight());
        band.Sum(firstRow, endRow);
        std::uint8_t* row = top + stride * static_cast<std::size_t>(y);
        if (band.Wide())
            WriteBlockMeans(band.Wide32(), columnStarts, narrowWidth, endRow - firstRow, row);
        else
            WriteBlockMeans(band.Narrow(), columnStarts, narrowWidth, endRow - firstRow, row);
    }
}

// Enough pieces for every thread to take a few.
constexpr int kMostPieces = 64;

} // namespace

void ScaleDown(const TBitmap& source, TBitmap& result)
{
    const TExtent extent{result.GetWidth(), result.GetHeight()};
    assert(extent.width <= source.GetWidth() && extent.height <= source.GetHeight() && "only ever scaled down");
    if (result.Empty())
        return;
    const int narrowWidth = source.GetWidth() / extent.width;
    // See Divisor.
    assert(std::uint64_t(narrowWidth + 1) * std::uint64_t(source.GetHeight() / extent.height + 1) < (1u << 23) &&
           "blocks of fewer than 8 million pixels");
    std::vector<int> columnStarts(extent.width + 1);
    for (int x = 0; x <= extent.width; ++x)
        columnStarts[x] = BlockStart(x, extent.width, source.GetWidth());
    // The result's rows are taken here, once: the threads below write them
    // and call nothing of the bitmap but its reading of source rows.
    std::uint8_t* const top = result.GetScanline(0);
    const std::size_t stride = result.GetStride();
    // Pieces of result rows, each with sums of its own, on the kernels'
    // threads; a piece that cannot have its sums says so after all are done.
    const int pieces = PiecesFor(source.GetWidth(), source.GetHeight(), std::min(extent.height, kMostPieces));
    std::mutex failedMutex;
    std::exception_ptr failed;
    ForEachPiece(
        source.GetWidth(), source.GetHeight(), pieces,
        [&](int piece) {
            const int first = static_cast<int>(std::int64_t(extent.height) * piece / pieces);
            const int end = static_cast<int>(std::int64_t(extent.height) * (piece + 1) / pieces);
            try {
                ScaleRows(source, extent, columnStarts, narrowWidth, first, end, top, stride);
            } catch (...) {
                const std::lock_guard lock(failedMutex);
                failed = std::current_exception();
            }
        },
        {});
    if (failed)
        std::rethrow_exception(failed);
}
