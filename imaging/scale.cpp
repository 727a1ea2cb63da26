#include "imaging/scale.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <vector>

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

// One result row from the column sums of its band of bandRows source rows.
template <class Sum>
void WriteBlockMeans(const Sum* sums, const std::vector<int>& columnStarts, int bandRows, std::uint8_t* row)
{
    for (std::size_t x = 0; x + 1 < columnStarts.size(); ++x) {
        const int first = columnStarts[x];
        const int end = columnStarts[x + 1];
        std::uint32_t blue = 0, green = 0, red = 0;
        for (const Sum* sum = sums + 3 * std::size_t(first); sum != sums + 3 * std::size_t(end); sum += 3) {
            blue += sum[0];
            green += sum[1];
            red += sum[2];
        }
        const std::uint32_t count = std::uint32_t(end - first) * std::uint32_t(bandRows);
        row[3 * x] = static_cast<std::uint8_t>((blue + count / 2) / count);
        row[3 * x + 1] = static_cast<std::uint8_t>((green + count / 2) / count);
        row[3 * x + 2] = static_cast<std::uint8_t>((red + count / 2) / count);
    }
}

} // namespace

TBitmap ScaleDown(const TBitmap& source, TExtent extent)
{
    assert(extent.width <= source.GetWidth() && extent.height <= source.GetHeight() && "only ever scaled down");
    TBitmap result;
    if (source.Empty() || extent.width <= 0 || extent.height <= 0)
        return result;
    // A block's sum of bytes stays below 2^32.
    assert(std::uint64_t(source.GetWidth() / extent.width + 1) * std::uint64_t(source.GetHeight() / extent.height + 1) <
               (std::uint64_t(1) << 32) / 255 &&
           "blocks of at most 16 million pixels");
    BandSums band(source);
    std::vector<int> columnStarts(extent.width + 1);
    for (int x = 0; x <= extent.width; ++x)
        columnStarts[x] = BlockStart(x, extent.width, source.GetWidth());
    result.WriteRows(extent.width, extent.height, [&](int y, std::uint8_t* row) {
        const int first = BlockStart(y, extent.height, source.GetHeight());
        const int end = BlockStart(y + 1, extent.height, source.GetHeight());
        band.Sum(first, end);
        if (band.Wide())
            WriteBlockMeans(band.Wide32(), columnStarts, end - first, row);
        else
            WriteBlockMeans(band.Narrow(), columnStarts, end - first, row);
    });
    return result;
}
