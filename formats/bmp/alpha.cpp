// Uncompressed 16- and 32-bit rows whose bit fields give an alpha channel:
// each channel scaled to 8 bits with rounding, as the other rows' are, then
// laid over white as a PNG picture's transparency is. A picture whose alpha
// is 0 throughout is read as if it had none (rows.cpp): writers that do
// not mean the fourth byte as alpha leave it 0.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/bmp/format.h"
#include "formats/stream.h"
#include "core/pool.h"

namespace formats {
namespace {

// Rows read a few megabytes at a time, as other decoded rows are.
constexpr std::size_t kBatchBytes = std::size_t{4} << 20;

std::uint32_t PixelAt(const std::uint8_t* row, unsigned bits, int x)
{
    if (bits == 16)
        return std::uint32_t{row[2 * x]} | std::uint32_t{row[2 * x + 1]} << 8;
    std::uint32_t pixel;
    std::memcpy(&pixel, row + 4 * static_cast<std::size_t>(x), 4);
    return pixel;
}

// The pixel data's rows in batches: where they lie for a source in memory,
// else read into a buffer of one batch.
class RowBatches {
public:
    RowBatches(ByteSource& source, const Layout& layout, const std::string& fileName)
        : source_(source), offset_(layout.pixelOffset), fileName_(fileName),
          rowBytes_(static_cast<std::size_t>(layout.width) * layout.bitsPerPixel / 8), stride_((rowBytes_ + 3) / 4 * 4),
          height_(static_cast<std::size_t>(layout.height)), total_(stride_ * (height_ - 1) + rowBytes_),
          batchRows_(std::max<std::size_t>(1, kBatchBytes / stride_)), inMemory_(source.InMemory())
    {
        if (!inMemory_)
            buffer_.resize(std::min(batchRows_ * stride_, total_));
    }

    std::size_t Stride() const { return stride_; }
    std::size_t Height() const { return height_; }
    std::size_t BatchRows() const { return batchRows_; }

    // The bytes of the file's rows first to end (the last one's padding may be absent).
    const std::uint8_t* Read(std::size_t first, std::size_t end)
    {
        const std::size_t at = stride_ * first, size = std::min(stride_ * (end - first), total_ - at);
        if (inMemory_)
            return inMemory_->data() + offset_ + at; // the headers checked that it is there
        const std::size_t got = source_.ReadAt(offset_ + at, std::span(buffer_).first(size));
        if (got < size)
            Fail(fileName_, Fault::Damaged,
                 _("it was cut short while it was read: it ends at byte %zu, but its pixel data would end at byte %zu"),
                 offset_ + at + got, offset_ + total_);
        return buffer_.data();
    }

private:
    ByteSource& source_;
    const std::size_t offset_;
    const std::string& fileName_;
    const std::size_t rowBytes_, stride_, height_, total_, batchRows_;
    const std::optional<std::span<const std::uint8_t>> inMemory_;
    std::vector<std::uint8_t> buffer_;
};

// A channel's value scaled to 8 bits, round(value * 255 / max), looked up
// in a table of every value for channels of up to 16 bits.
class Scale {
public:
    explicit Scale(Channel channel) : shift_(channel.shift), max_((std::uint64_t{1} << channel.bits) - 1)
    {
        if (channel.bits > 16)
            return;
        table_.resize(std::size_t{1} << channel.bits);
        for (std::uint64_t v = 0; v < table_.size(); ++v)
            table_[v] = Of(v);
    }

    unsigned operator()(std::uint32_t pixel) const
    {
        const std::uint64_t value = (pixel >> shift_) & max_;
        return table_.empty() ? Of(value) : table_[value];
    }

private:
    std::uint8_t Of(std::uint64_t value) const
    {
        return max_ == 0 ? 0 : static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
    }

    unsigned shift_;
    std::uint64_t max_;
    std::vector<std::uint8_t> table_;
};

// One row of pixels with alpha, as blue, green and red over white.
class AlphaRow {
public:
    explicit AlphaRow(const Layout& layout)
        : width_(layout.width), bits_(layout.bitsPerPixel),
          scales_{Scale(layout.channels[0]), Scale(layout.channels[1]), Scale(layout.channels[2]), Scale(layout.alpha)}
    {
    }

    void operator()(const std::uint8_t* src, std::uint8_t* dst) const
    {
        for (int x = 0; x < width_; ++x, dst += 3) {
            const std::uint32_t pixel = PixelAt(src, bits_, x);
            const unsigned alpha = scales_[3](pixel);
            for (std::size_t c = 0; c < 3; ++c)
                dst[c] = OverWhite(scales_[c](pixel), alpha);
        }
    }

private:
    const int width_;
    const unsigned bits_;
    const std::array<Scale, 4> scales_; // blue, green, red, alpha
};

bool RowHasAlpha(const std::uint8_t* row, const Layout& layout)
{
    const std::uint32_t mask = static_cast<std::uint32_t>(((std::uint64_t{1} << layout.alpha.bits) - 1)
                                                          << layout.alpha.shift);
    for (int x = 0; x < layout.width; ++x)
        if (PixelAt(row, layout.bitsPerPixel, x) & mask)
            return true;
    return false;
}

} // namespace

bool HasAlpha(ByteSource& source, const Layout& layout, const std::string& fileName)
{
    if (layout.alpha.bits == 0)
        return false;
    RowBatches rows(source, layout, fileName);
    for (std::size_t first = 0; first < rows.Height(); first += rows.BatchRows()) {
        const std::size_t end = std::min(first + rows.BatchRows(), rows.Height());
        const std::uint8_t* batch = rows.Read(first, end);
        for (std::size_t r = 0; r < end - first; ++r)
            if (RowHasAlpha(batch + rows.Stride() * r, layout))
                return true;
    }
    return false;
}

// The rows of a batch are shared out to the kernels' threads; each row's
// place in the bitmap is taken from its first row and stride here, so that
// the threads call nothing of the bitmap.
void DecodeAlphaRows(ByteSource& source, const Layout& layout, TBitmap& bitmap, const PictureCheck& check,
                     const std::string& fileName)
{
    RowBatches rows(source, layout, fileName);
    const AlphaRow decode(layout);
    std::uint8_t* const top = bitmap.GetScanline(0);
    const std::size_t stride = bitmap.GetStride(), height = rows.Height();
    const auto bitmapRow = [&](std::size_t fileRow) {
        return top + stride * (layout.topDown ? fileRow : height - 1 - fileRow);
    };
    for (std::size_t first = 0; first < height; first += rows.BatchRows()) {
        const std::size_t end = std::min(first + rows.BatchRows(), height);
        const std::uint8_t* batch = rows.Read(first, end);
        ForEachRowRange(layout.width, static_cast<int>(end - first), [&](int from, int to) {
            for (auto r = static_cast<std::size_t>(from); r < static_cast<std::size_t>(to); ++r)
                decode(batch + rows.Stride() * r, bitmapRow(first + r));
        });
        check.Progress(end, height);
    }
}

} // namespace formats
