// Uncompressed pixel data: palette indices of 1, 2, 4 and 8 bits, 24-bit
// pixels, 16- and 32-bit pixels split into channels by bit masks, and 64-bit
// pixels of linear light.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "bmp/format.h"

namespace bmp {
namespace {

void IndexedRow(const std::uint8_t* src, std::uint8_t* dst, int width, unsigned bits, const Layout& layout)
{
    const std::uint8_t* palette = layout.palette.data();
    if (bits == 8) {
        for (int x = 0; x < width; ++x)
            std::memcpy(dst + 3 * x, palette + 3 * src[x], 3);
        return;
    }
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (int x = 0; x < width; ++x) {
        const unsigned slot = static_cast<unsigned>(x) % perByte;
        const unsigned index = (src[static_cast<unsigned>(x) / perByte] >> (8 - bits * (slot + 1))) & mask;
        std::memcpy(dst + 3 * x, palette + 3 * index, 3);
    }
}

// One channel of a bit-field pixel, scaled to 8 bits with rounding:
// round(value * 255 / (2^bits - 1)).
class ChannelScale {
public:
    explicit ChannelScale(Channel channel) : shift_(channel.shift), bits_(channel.bits)
    {
        if (bits_ == 0 || bits_ == 8 || bits_ > 16)
            return;
        table_.resize(std::size_t{1} << bits_);
        for (std::uint64_t v = 0; v < table_.size(); ++v)
            table_[v] = Scale(v);
    }

    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (bits_ == 0)
            return 0;
        const std::uint64_t value = (pixel >> shift_) & Max();
        if (bits_ == 8)
            return static_cast<std::uint8_t>(value);
        if (!table_.empty())
            return table_[value];
        return Scale(value);
    }

private:
    std::uint64_t Max() const { return (std::uint64_t{1} << bits_) - 1; }
    std::uint8_t Scale(std::uint64_t value) const
    {
        return static_cast<std::uint8_t>((value * 255 + Max() / 2) / Max());
    }

    unsigned shift_;
    unsigned bits_;
    std::vector<std::uint8_t> table_;
};

// 8-bit sRGB for each signed 16-bit channel value of a 64-bit pixel: fixed
// point with 1.0 = 8192, in linear light, clamped to 0..1. Made once, on the
// first 64-bit picture; a table is far quicker than pow for every channel.
const std::array<std::uint8_t, 65536>& LinearToSrgb()
{
    static const std::array<std::uint8_t, 65536> table = [] {
        std::array<std::uint8_t, 65536> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            const double v = std::clamp(static_cast<std::int16_t>(i) / 8192.0, 0.0, 1.0);
            const double srgb = v < 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            t[i] = static_cast<std::uint8_t>(std::lround(srgb * 255));
        }
        return t;
    }();
    return table;
}

// Blue, green, red and alpha, 16 bits each; alpha is ignored.
void Row64(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    const std::array<std::uint8_t, 65536>& srgb = LinearToSrgb();
    for (int x = 0; x < width; ++x, src += 8, dst += 3)
        for (int c = 0; c < 3; ++c)
            dst[c] = srgb[src[2 * c] | src[2 * c + 1] << 8];
}

bool IsPlain32(const Layout& layout)
{
    const auto& c = layout.channels;
    return layout.bitsPerPixel == 32 && c[0].shift == 0 && c[0].bits == 8 && c[1].shift == 8 && c[1].bits == 8 &&
           c[2].shift == 16 && c[2].bits == 8;
}

// One row of the file, of any depth, as 24-bit pixels.
class RowDecoder {
public:
    explicit RowDecoder(const Layout& layout)
        : layout_(layout), plain32_(IsPlain32(layout)), blue_(layout.channels[0]), green_(layout.channels[1]),
          red_(layout.channels[2])
    {
    }

    void operator()(Bytes src, std::uint8_t* dst) const
    {
        const int width = layout_.width;
        const unsigned bits = layout_.bitsPerPixel;
        if (bits == 24) {
            std::memcpy(dst, src.data(), 3 * static_cast<std::size_t>(width));
        } else if (bits <= 8) {
            IndexedRow(src.data(), dst, width, bits, layout_);
        } else if (bits == 64) {
            Row64(src.data(), dst, width);
        } else if (plain32_) {
            for (int x = 0; x < width; ++x)
                std::memcpy(dst + 3 * x, src.data() + 4 * x, 3);
        } else {
            for (int x = 0; x < width; ++x) {
                const std::uint32_t pixel = bits == 16 ? U16(src, 2 * std::size_t(x)) : U32(src, 4 * std::size_t(x));
                dst[3 * x] = blue_(pixel);
                dst[3 * x + 1] = green_(pixel);
                dst[3 * x + 2] = red_(pixel);
            }
        }
    }

private:
    const Layout& layout_;
    const bool plain32_;
    const ChannelScale blue_, green_, red_;
};

// Rows are read a few hundred kilobytes at a time: few reads, and each
// batch is still in the cache when it is decoded.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

// 24-bit rows from a file, read straight into their rows of the bitmap, in a
// few reads for the whole picture. The padding between rows lands in one
// scratch word: a bitmap's own padding stays zero.
void ReadRows24(ByteSource& source, const Layout& layout, TBitmap& bitmap, const std::string& fileName)
{
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(layout.width);
    const std::size_t padding = (4 - rowBytes % 4) % 4;
    std::array<std::uint8_t, 3> scratch{};
    std::vector<std::span<std::uint8_t>> pieces;
    pieces.reserve(2 * static_cast<std::size_t>(layout.height));
    for (int r = 0; r < layout.height; ++r) {
        pieces.emplace_back(bitmap.GetScanline(layout.topDown ? r : layout.height - 1 - r), rowBytes);
        if (padding != 0 && r + 1 < layout.height) // the last row's padding may be left out of the file
            pieces.emplace_back(scratch.data(), padding);
    }
    const std::size_t total = (rowBytes + padding) * static_cast<std::size_t>(layout.height - 1) + rowBytes;
    const std::size_t got = source.ReadScattered(layout.pixelOffset, pieces);
    if (got < total)
        Fail(fileName, Fault::Damaged, _("it was cut short while it was read: its pixel data ends at byte %zu of %zu"),
             got, total);
}

// Rows of any depth, read a batch at a time and decoded.
void DecodeRows(ByteSource& source, const Layout& layout, TBitmap& bitmap, const std::string& fileName)
{
    const std::size_t rowBytes = (static_cast<std::size_t>(layout.width) * layout.bitsPerPixel + 7) / 8;
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    const auto height = static_cast<std::size_t>(layout.height);
    // The last row's padding may be left out of the file.
    const std::size_t total = stride * (height - 1) + rowBytes;
    const std::size_t batchRows = std::max<std::size_t>(1, kBatchBytes / stride);
    const auto inMemory = source.InMemory();
    std::vector<std::uint8_t> batch(inMemory ? 0 : std::min(batchRows * stride, total));
    const RowDecoder decode(layout);
    for (std::size_t first = 0; first < height; first += batchRows) {
        const std::size_t rows = std::min(batchRows, height - first);
        const std::size_t at = stride * first;
        const std::size_t size = std::min(rows * stride, total - at);
        Bytes read;
        if (inMemory) {
            read = inMemory->subspan(layout.pixelOffset + at, size); // the headers checked that it is there
        } else {
            const std::size_t got = source.ReadAt(layout.pixelOffset + at, std::span(batch).first(size));
            if (got < size)
                Fail(fileName, Fault::Damaged,
                     _("it was cut short while it was read: its pixel data ends at byte %zu of %zu"), at + got, total);
            read = std::span(batch).first(size);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const int y = static_cast<int>(first + r);
            const Bytes src = read.subspan(stride * r, std::min(stride, size - stride * r));
            decode(src, bitmap.GetScanline(layout.topDown ? y : layout.height - 1 - y));
        }
    }
}

} // namespace

void DecodeUncompressed(ByteSource& source, const Layout& layout, TBitmap& bitmap, const std::string& fileName)
{
    if (layout.bitsPerPixel == 24 && !source.InMemory())
        ReadRows24(source, layout, bitmap, fileName);
    else
        DecodeRows(source, layout, bitmap, fileName);
}

} // namespace bmp
