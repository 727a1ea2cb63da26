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

// Where block i of count blocks over length pixels starts: the blocks tile
// the pixels without gaps, each at least one pixel long.
int BlockStart(int i, int count, int length)
{
    return static_cast<int>(std::int64_t(i) * length / count);
}

// Sums of the bytes of a band of source rows, column by column. A byte sum
// of up to 257 rows fits 16 bits, which the compiler adds 16 or 32 bytes at
// a time; longer bands empty the 16-bit sums into 32-bit ones as they go.
class BandSums {
public:
    explicit BandSums(std::size_t bytes) : narrow_(bytes), wide_(bytes) {}

    void Start()
    {
        std::fill(narrow_.begin(), narrow_.end(), 0);
        std::fill(wide_.begin(), wide_.end(), 0);
        rows_ = 0;
    }

    void Add(const std::uint8_t* row)
    {
        if (rows_ == kNarrowRows)
            Widen();
        std::uint16_t* sums = narrow_.data();
        for (std::size_t i = 0; i < narrow_.size(); ++i)
            sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
        ++rows_;
    }

    // The 32-bit sums of every row added since Start.
    const std::vector<std::uint32_t>& Finish()
    {
        Widen();
        return wide_;
    }

private:
    static constexpr int kNarrowRows = 257; // 257 * 255 = 65535

    void Widen()
    {
        for (std::size_t i = 0; i < narrow_.size(); ++i)
            wide_[i] += narrow_[i];
        std::fill(narrow_.begin(), narrow_.end(), 0);
        rows_ = 0;
    }

    std::vector<std::uint16_t> narrow_;
    std::vector<std::uint32_t> wide_;
    int rows_ = 0;
};

// One result row from the column sums of its band of bandRows source rows.
void WriteBlockMeans(const std::vector<std::uint32_t>& sums, int sourceWidth, int bandRows, std::uint8_t* row,
                     int width)
{
    for (int x = 0; x < width; ++x) {
        const int first = BlockStart(x, width, sourceWidth);
        const int end = BlockStart(x + 1, width, sourceWidth);
        const std::uint64_t count = std::uint64_t(end - first) * std::uint64_t(bandRows);
        for (int channel = 0; channel < 3; ++channel) {
            std::uint64_t sum = 0;
            for (int column = first; column < end; ++column)
                sum += sums[3 * std::size_t(column) + channel];
            row[3 * x + channel] = static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }
}

} // namespace

TBitmap ScaleDown(const TBitmap& source, TExtent extent)
{
    assert(extent.width <= source.GetWidth() && extent.height <= source.GetHeight() && "only ever scaled down");
    TBitmap result;
    if (source.Empty() || extent.width <= 0 || extent.height <= 0)
        return result;
    BandSums band(3 * std::size_t(source.GetWidth()));
    result.WriteRows(extent.width, extent.height, [&](int y, std::uint8_t* row) {
        const int first = BlockStart(y, extent.height, source.GetHeight());
        const int end = BlockStart(y + 1, extent.height, source.GetHeight());
        band.Start();
        for (int sourceRow = first; sourceRow < end; ++sourceRow)
            band.Add(source.GetScanline(sourceRow));
        WriteBlockMeans(band.Finish(), source.GetWidth(), end - first, row, extent.width);
    });
    return result;
}
