// Uncompressed pixel data: palette indices of 1, 2, 4 and 8 bits, 24-bit
// pixels, 16- and 32-bit pixels split into channels by bit masks, and 64-bit
// pixels of linear light.
//
// Palette indices and 16-bit pixels with channels wider than 8 bits go
// through tables made for the file (from its palette or its masks): a
// pixel, or a byte of pixels, is one lookup, with no branch on its value.
// 8-bit indices are looked up by byte permutes where the machine has them,
// 1-bit indices pick one of two colours, 16-bit pixels of narrower channels
// (5-5-5, 5-6-5) are scaled, and plain 8-bit blue, green and red only
// moved, a vector at a time (rowkernels.h).
// Other 32-bit pixels take a table lookup a channel.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "formats/bmp/format.h"
#include "formats/bmp/rowkernels.h"
#include "core/pool.h"

namespace formats {

// Colours are stored as integers of 4 bytes whose low bytes come first.
static_assert(std::endian::native == std::endian::little);

namespace {

// A colour as blue | green << 8 | red << 16; its fourth byte is 0.
using Colour = std::uint32_t;

// One channel of a bit-field pixel, scaled to 8 bits with rounding:
// round(value * 255 / (2^bits - 1)); an absent channel reads as 0. Channels
// of up to 16 bits are looked up in a table of every value.
class ChannelScale {
public:
    explicit ChannelScale(Channel channel)
        : shift_(channel.shift), bits_(channel.bits), max_((std::uint64_t{1} << bits_) - 1)
    {
        if (bits_ > 16)
            return;
        table_.resize(std::size_t{1} << bits_);
        for (std::uint64_t v = 0; v < table_.size(); ++v)
            table_[v] = Scale(v);
    }

    std::uint8_t operator()(std::uint32_t pixel) const
    {
        const std::uint64_t value = (pixel >> shift_) & max_;
        return bits_ <= 16 ? table_[value] : Scale(value);
    }

private:
    std::uint8_t Scale(std::uint64_t value) const
    {
        return max_ == 0 ? 0 : static_cast<std::uint8_t>((value * 255 + max_ / 2) / max_);
    }

    const unsigned shift_;
    const unsigned bits_;
    const std::uint64_t max_;
    std::vector<std::uint8_t> table_;
};

// The colour of a bit-field pixel, channel by channel.
class ChannelColour {
public:
    explicit ChannelColour(const Layout& layout)
        : blue_(layout.channels[0]), green_(layout.channels[1]), red_(layout.channels[2])
    {
    }

    Colour operator()(std::uint32_t pixel) const
    {
        return Colour{blue_(pixel)} | Colour{green_(pixel)} << 8 | Colour{red_(pixel)} << 16;
    }

private:
    const ChannelScale blue_, green_, red_;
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

// The scales of a 16-bit pixel's blue, green and red for the vector loop,
// where each fits it.
std::optional<std::array<Scale16, 3>> Scales16(const Layout& layout)
{
    std::array<Scale16, 3> scales;
    for (std::size_t c = 0; c < 3; ++c) {
        const std::optional<Scale16> scale = Scale16For(layout.channels[c].shift, layout.channels[c].bits);
        if (!scale)
            return std::nullopt;
        scales[c] = *scale;
    }
    return scales;
}

bool IsPlain32(const Layout& layout)
{
    const auto& c = layout.channels;
    return c[0].shift == 0 && c[0].bits == 8 && c[1].shift == 8 && c[1].bits == 8 && c[2].shift == 16 &&
           c[2].bits == 8;
}

// Pixels of the row, the colour of pixel x from colour(x): eight pixels
// packed into 24 bytes, stored with three stores, then pixel by pixel.
template <class ColourOf>
void StoreColours(std::uint8_t* dst, int width, ColourOf colour)
{
    int x = 0;
    for (; x + 8 <= width; x += 8, dst += 24)
        StoreEightColours(dst, [&](unsigned i) { return colour(x + static_cast<int>(i)); });
    for (; x < width; ++x, dst += 3) {
        const Colour c = colour(x);
        std::memcpy(dst, &c, 3);
    }
}

// 2- and 4-bit rows: the pixels of each source byte, ready as 3 * 8 /
// Bits bytes of BGR for each of its 256 values.
template <unsigned Bits>
void PackedPixels(const std::uint8_t* src, std::uint8_t* dst, int width, const std::uint8_t* table)
{
    constexpr unsigned kPerByte = 8 / Bits;
    constexpr std::size_t kBytes = 3 * kPerByte;
    const std::size_t whole = static_cast<std::size_t>(width) / kPerByte;
    for (std::size_t i = 0; i < whole; ++i, dst += kBytes)
        std::memcpy(dst, table + kBytes * src[i], kBytes);
    if (const std::size_t rest = static_cast<std::size_t>(width) % kPerByte)
        std::memcpy(dst, table + kBytes * src[whole], 3 * rest);
}

// Blue, green, red and alpha, 16 bits each; alpha is ignored.
void Row64(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    const std::array<std::uint8_t, 65536>& srgb = LinearToSrgb();
    for (int x = 0; x < width; ++x, src += 8, dst += 3)
        for (int c = 0; c < 3; ++c)
            dst[c] = srgb[src[2 * c] | src[2 * c + 1] << 8];
}

// One row of the file, of any depth, as 24-bit pixels, through the tables
// its depth needs.
class RowDecoder {
public:
    explicit RowDecoder(const Layout& layout)
        : width_(layout.width), bits_(layout.bitsPerPixel), scales16_(bits_ == 16 ? Scales16(layout) : std::nullopt),
          kind_(KindOf(layout, scales16_.has_value())), channels_(layout)
    {
        if (kind_ == Kind::Packed && bits_ == 1)
            std::memcpy(twoColours_.data(), layout.palette.data(), twoColours_.size());
        else if (kind_ == Kind::Indexed8)
            indexed_ = PaletteTablesOf(layout.palette.data());
        else if (kind_ == Kind::Packed)
            MakePackedTable(layout);
        else if (kind_ == Kind::Fields16)
            MakeFieldsTable();
    }

    void operator()(const std::uint8_t* src, std::uint8_t* dst) const
    {
        switch (kind_) {
        case Kind::Copy: std::memcpy(dst, src, 3 * static_cast<std::size_t>(width_)); return;
        case Kind::Linear: Row64(src, dst, width_); return;
        case Kind::Packed: PackedRow(src, dst); return;
        case Kind::Indexed8: ExpandIndices(src, indexed_, dst, static_cast<std::size_t>(width_)); return;
        case Kind::Scaled16: ScalePixels16(src, *scales16_, dst, static_cast<std::size_t>(width_)); return;
        case Kind::Fields16:
            StoreColours(dst, width_,
                         [src, c = colours_.data()](int x) { return c[src[2 * x] | src[2 * x + 1] << 8]; });
            return;
        case Kind::Plain32: // blue, green, red, and a byte dropped
            NarrowPixels32(src, dst, static_cast<std::size_t>(width_));
            return;
        case Kind::Fields32:
            StoreColours(dst, width_, [src, this](int x) {
                std::uint32_t pixel;
                std::memcpy(&pixel, src + 4 * x, 4);
                return channels_(pixel);
            });
            return;
        }
    }

private:
    enum class Kind { Copy, Linear, Packed, Indexed8, Scaled16, Fields16, Plain32, Fields32 };

    static Kind KindOf(const Layout& layout, bool scales16)
    {
        switch (layout.bitsPerPixel) {
        case 24: return Kind::Copy;
        case 64: return Kind::Linear;
        case 8: return Kind::Indexed8;
        case 16: return scales16 ? Kind::Scaled16 : Kind::Fields16;
        case 32: return IsPlain32(layout) ? Kind::Plain32 : Kind::Fields32;
        default: return Kind::Packed;
        }
    }

    // The colour of every 16-bit pixel value.
    void MakeFieldsTable()
    {
        colours_.resize(65536);
        for (std::uint32_t v = 0; v < colours_.size(); ++v)
            colours_[v] = channels_(v);
    }

    // For each byte value, its pixels' palette colours, the highest bits first.
    void MakePackedTable(const Layout& layout)
    {
        const unsigned perByte = 8 / bits_, mask = (1u << bits_) - 1;
        const std::size_t bytes = 3 * perByte;
        packed_.resize(256 * bytes);
        for (unsigned value = 0; value < 256; ++value)
            for (unsigned slot = 0; slot < perByte; ++slot) {
                const unsigned index = value >> (8 - bits_ * (slot + 1)) & mask;
                std::memcpy(packed_.data() + bytes * value + 3 * slot, layout.palette.data() + 3 * index, 3);
            }
    }

    void PackedRow(const std::uint8_t* src, std::uint8_t* dst) const
    {
        if (bits_ == 1)
            ExpandBits(src, twoColours_.data(), dst, static_cast<std::size_t>(width_));
        else if (bits_ == 2)
            PackedPixels<2>(src, dst, width_, packed_.data());
        else
            PackedPixels<4>(src, dst, width_, packed_.data());
    }

    const int width_;
    const unsigned bits_;
    const std::optional<std::array<Scale16, 3>> scales16_; // 16 bits, channels of up to 8 bits: the vector loop
    const Kind kind_;
    const ChannelColour channels_;     // for 16 and 32 bits
    PaletteTables indexed_{};          // 8 bits: the palette as the vector lookup takes it
    std::vector<Colour> colours_;      // of each 16-bit pixel value
    std::vector<std::uint8_t> packed_; // 2 and 4 bits: the pixels of each byte value
    std::array<std::uint8_t, 6> twoColours_{}; // 1 bit: the palette's first two colours
};

// 24-bit rows are read a few hundred kilobytes at a time: few reads, and
// the progress is reported (and a cancel seen) between batches. Rows that
// are decoded go a few megabytes at a time, enough pixels for the batch to
// be shared out to the kernels' threads, and still read in a millisecond.
constexpr std::size_t kReadBatchBytes = std::size_t{256} << 10;
constexpr std::size_t kDecodeBatchBytes = std::size_t{4} << 20;

// The picture's rows in the file, and how they are cut into batches.
struct FileRows {
    FileRows(const Layout& layout, std::size_t batchBytes)
        : rowBytes((static_cast<std::size_t>(layout.width) * layout.bitsPerPixel + 7) / 8),
          stride((rowBytes + 3) / 4 * 4), height(static_cast<std::size_t>(layout.height)),
          total(stride * (height - 1) + rowBytes), batchRows(std::max<std::size_t>(1, batchBytes / stride))
    {
    }

    const std::size_t rowBytes; // the pixels' bytes of a row
    const std::size_t stride;   // the same with the padding to 4 bytes
    const std::size_t height;
    const std::size_t total;    // of the pixel data: the last row's padding may be left out of the file
    const std::size_t batchRows;
};

// Where each row of the file goes in the bitmap: its addresses taken once,
// before any thread writes, so that the writers call nothing of the bitmap.
class BitmapRows {
public:
    BitmapRows(TBitmap& bitmap, const Layout& layout)
        : top_(bitmap.GetScanline(0)), stride_(bitmap.GetStride()), height_(static_cast<std::size_t>(layout.height)),
          topDown_(layout.topDown)
    {
    }

    std::uint8_t* operator()(std::size_t fileRow) const
    {
        return top_ + stride_ * (topDown_ ? fileRow : height_ - 1 - fileRow);
    }

private:
    std::uint8_t* top_;
    std::size_t stride_, height_;
    bool topDown_;
};

// A bitmap of this size and more is bigger than the caches keep for a core:
// its rows are decoded into a scratch row, which stays in the caches, and
// streamed into the bitmap, whose lines then need not be read before they
// are written. A smaller bitmap is written where it lies, and is still in
// the caches for the kernel that reads it next.
constexpr std::size_t kStreamFrom = std::size_t{32} << 20;

// Decodes rows of the file into their rows of the bitmap: in place, or
// through a scratch row streamed into them.
class RowWriter {
public:
    RowWriter(const RowDecoder& decode, const BitmapRows& bitmapRow, bool stream, int width)
        : decode_(decode), bitmapRow_(bitmapRow), stream_(stream), rowBytes_(3 * static_cast<std::size_t>(width))
    {
    }

    // count rows from src, stride bytes apart, that become the file's rows
    // from first on.
    void operator()(const std::uint8_t* src, std::size_t stride, std::size_t first, std::size_t count) const
    {
        if (!stream_) {
            for (std::size_t r = 0; r < count; ++r)
                decode_(src + stride * r, bitmapRow_(first + r));
            return;
        }
        std::vector<std::uint8_t> scratch(rowBytes_);
        for (std::size_t r = 0; r < count; ++r) {
            decode_(src + stride * r, scratch.data());
            StreamBytes(scratch.data(), bitmapRow_(first + r), rowBytes_);
        }
        FinishStreaming();
    }

private:
    const RowDecoder& decode_;
    const BitmapRows& bitmapRow_;
    const bool stream_;
    const std::size_t rowBytes_;
};

[[noreturn]] void CutShort(const std::string& fileName, std::size_t got, std::size_t total)
{
    Fail(fileName, Fault::Damaged, _("it was cut short while it was read: its pixel data ends at byte %zu of %zu"),
         got, total);
}

// 24-bit rows from a file, read straight into their rows of the bitmap, a
// batch in one read. The padding between rows lands in one scratch word: a
// bitmap's own padding stays zero.
void ReadRows24(ByteSource& source, const Layout& layout, TBitmap& bitmap, const PictureCheck& check,
                const std::string& fileName)
{
    const FileRows rows(layout, kReadBatchBytes);
    const BitmapRows bitmapRow(bitmap, layout);
    const std::size_t padding = rows.stride - rows.rowBytes;
    std::array<std::uint8_t, 3> scratch{};
    std::vector<std::span<std::uint8_t>> pieces;
    pieces.reserve(2 * std::min(rows.batchRows, rows.height));
    for (std::size_t first = 0; first < rows.height; first += rows.batchRows) {
        const std::size_t end = std::min(first + rows.batchRows, rows.height);
        pieces.clear();
        for (std::size_t r = first; r < end; ++r) {
            pieces.emplace_back(bitmapRow(r), rows.rowBytes);
            if (padding != 0 && r + 1 < rows.height)
                pieces.emplace_back(scratch.data(), padding);
        }
        const std::size_t at = rows.stride * first, size = std::min(rows.stride * (end - first), rows.total - at);
        const std::size_t got = source.ReadScattered(layout.pixelOffset + at, pieces);
        if (got < size)
            CutShort(fileName, at + got, rows.total);
        check.Progress(end, rows.height);
    }
}

// Rows of any depth, read a batch at a time (or taken where they lie in
// memory) and decoded, the rows of a batch shared out to the kernels'
// threads.
void DecodeRows(ByteSource& source, const Layout& layout, TBitmap& bitmap, const PictureCheck& check,
                const std::string& fileName)
{
    const FileRows rows(layout, kDecodeBatchBytes);
    const BitmapRows bitmapRow(bitmap, layout);
    const auto inMemory = source.InMemory();
    // Left as it comes, as each read fills what is decoded of it.
    const std::size_t batchBytes = inMemory ? 0 : std::min(rows.batchRows * rows.stride, rows.total);
    const auto batch = std::make_unique_for_overwrite<std::uint8_t[]>(batchBytes);
    const RowDecoder decode(layout);
    const RowWriter write(decode, bitmapRow, bitmap.GetStride() * rows.height >= kStreamFrom, layout.width);
    for (std::size_t first = 0; first < rows.height; first += rows.batchRows) {
        const std::size_t end = std::min(first + rows.batchRows, rows.height);
        const std::size_t at = rows.stride * first, size = std::min(rows.stride * (end - first), rows.total - at);
        const std::uint8_t* read = nullptr;
        if (inMemory) {
            read = inMemory->data() + layout.pixelOffset + at; // the headers checked that it is there
        } else {
            const std::size_t got = source.ReadAt(layout.pixelOffset + at, {batch.get(), size});
            if (got < size)
                CutShort(fileName, at + got, rows.total);
            read = batch.get();
        }
        ForEachRowRange(layout.width, static_cast<int>(end - first), [&](int from, int to) {
            const auto row = static_cast<std::size_t>(from);
            write(read + rows.stride * row, rows.stride, first + row, static_cast<std::size_t>(to - from));
        });
        check.Progress(end, rows.height);
    }
}

} // namespace

void DecodeUncompressed(ByteSource& source, const Layout& layout, TBitmap& bitmap, const PictureCheck& check,
                        const std::string& fileName)
{
    if (HasAlpha(source, layout, fileName))
        DecodeAlphaRows(source, layout, bitmap, check, fileName);
    else if (layout.bitsPerPixel == 24 && !source.InMemory())
        ReadRows24(source, layout, bitmap, check, fileName);
    else
        DecodeRows(source, layout, bitmap, check, fileName);
}

} // namespace formats
