#include "formats/png/pngdata.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/resolution.h"

namespace formats {
namespace {

constexpr std::size_t kSignatureBytes = kPngSignature.size();
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// Rows are inflated a batch of about this many bytes at a time: the inflater
// runs fastest with room to write, and the batch stays in the cache for the
// unfiltering that follows.
constexpr std::size_t kBatchBytes = std::size_t{256} << 10;

std::uint32_t BigEndian32(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

struct Chunk {
    std::string_view type;
    Bytes data;
    bool Is(std::string_view name) const { return type == name; }
    bool IsCritical() const { return (type[0] & 0x20) == 0; }
};

// The stream's chunks in order, each checked against its CRC. An ancillary
// chunk with a wrong CRC is passed over, as libspng does with the chunks
// before the pixel data; a critical one is a fault.
class Chunks {
public:
    Chunks(Bytes stream, const StreamOrigin& origin) : stream_(stream), origin_(origin) {}

    Chunk Next()
    {
        for (;;) {
            const Chunk chunk = At(at_);
            at_ += 12 + chunk.data.size();
            if (CrcMatches(chunk))
                return chunk;
            if (chunk.IsCritical())
                FailPng(SPNG_ECHUNK_CRC, origin_);
        }
    }

    // Moves past the chunks before the first IDAT chunk, unchecked, handing
    // each to each(chunk, whole) with its whole bytes, from its length to its
    // CRC.
    template <class Each>
    void SkipToPixelData(Each each)
    {
        for (Chunk chunk = At(at_); !chunk.Is("IDAT"); chunk = At(at_)) {
            if (chunk.Is("IEND"))
                FailPng(SPNG_EIDAT_STREAM, origin_);
            each(chunk, stream_.subspan(at_, 12 + chunk.data.size()));
            at_ += 12 + chunk.data.size();
        }
    }

    // The first byte of the pixel data, from the IDAT chunks from here on;
    // none where they hold no byte.
    std::optional<std::uint8_t> FirstDataByte() const
    {
        for (std::size_t at = at_;;) {
            const Chunk chunk = At(at);
            if (!chunk.Is("IDAT"))
                return std::nullopt;
            if (!chunk.data.empty())
                return chunk.data[0];
            at += 12;
        }
    }

    // The next chunk if it is pixel data; nothing, and the position kept, if not.
    std::optional<Chunk> NextIdat()
    {
        if (!At(at_).Is("IDAT"))
            return std::nullopt;
        return Next();
    }

private:
    Chunk At(std::size_t at) const
    {
        if (stream_.size() - at < 12)
            FailPng(SPNG_IO_EOF, origin_);
        const std::uint32_t length = BigEndian32(&stream_[at]);
        if (length > kMaxChunkLength)
            FailPng(SPNG_ECHUNK_SIZE, origin_);
        if (stream_.size() - at - 12 < length)
            FailPng(SPNG_IO_EOF, origin_);
        return {std::string_view(reinterpret_cast<const char*>(&stream_[at + 4]), 4), stream_.subspan(at + 8, length)};
    }

    // The CRC covers the chunk's type and data; it follows the data.
    static bool CrcMatches(const Chunk& chunk)
    {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        return true;
#endif
        const auto* type = reinterpret_cast<const std::uint8_t*>(chunk.type.data());
        return crc32_gzip_refl(0, type, 4 + chunk.data.size()) == BigEndian32(chunk.data.data() + chunk.data.size());
    }

    Bytes stream_;
    const StreamOrigin& origin_;
    std::size_t at_ = kSignatureBytes;
};

// The zlib stream that the IDAT chunks hold between them, inflated as the
// rows are wanted; its Adler-32 checksum is checked at its end.
class Inflater {
public:
    // The chunks before the pixel data were read by libspng, as far as this
    // reader uses them.
    Inflater(Chunks& chunks, const StreamOrigin& origin) : chunks_(chunks), origin_(origin)
    {
        chunks_.SkipToPixelData([](const Chunk&, Bytes) {});
        // The window of a zlib stream is at most 32 KiB (CINFO 7). zlib, and
        // so libspng and the readers built on it, refuse a larger one, which
        // ISA-L would take.
        if (const std::optional<std::uint8_t> cmf = chunks_.FirstDataByte(); cmf && *cmf >> 4 > 7)
            FailPng(SPNG_EIDAT_STREAM, origin_);
        isal_inflate_init(state_.get());
        state_->crc_flag = ISAL_ZLIB;
        Feed(chunks_.Next().data);
    }

    // Fills out with the next bytes bytes of the data.
    void Fill(std::uint8_t* out, std::size_t bytes)
    {
        while (bytes > 0) {
            const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(bytes, std::size_t{1} << 30));
            state_->next_out = out;
            state_->avail_out = piece;
            while (state_->avail_out > 0) {
                if (state_->block_state == ISAL_BLOCK_FINISH) // the data ends before the picture
                    FailPng(SPNG_EIDAT_TOO_SHORT, origin_);
                Step();
            }
            out += piece;
            bytes -= piece;
        }
    }

    // The data after the last row: nothing but the end of the zlib stream
    // and its checksum. IDAT chunks after that end are read for their CRC.
    void Finish()
    {
        std::uint8_t extra = 0;
        while (state_->block_state != ISAL_BLOCK_FINISH) {
            state_->next_out = &extra;
            state_->avail_out = 1;
            Step();
            if (state_->avail_out == 0) // more data than the picture's rows
                FailPng(SPNG_EIDAT_STREAM, origin_);
        }
        while (chunks_.NextIdat()) {
        }
    }

private:
    void Feed(Bytes data)
    {
        state_->next_in = const_cast<std::uint8_t*>(data.data()); // ISA-L only reads it
        state_->avail_in = static_cast<std::uint32_t>(data.size());
    }

    // Inflates what it can into the room there is, with the next IDAT
    // chunk's data once the inflater has nothing left to give from the last.
    void Step()
    {
        for (;;) {
            const std::uint32_t in = state_->avail_in, out = state_->avail_out;
            const int result = isal_inflate(state_.get());
            if (result < 0 || result == ISAL_NEED_DICT)
                FailPng(SPNG_EIDAT_STREAM, origin_);
            if (state_->avail_in != in || state_->avail_out != out || state_->block_state == ISAL_BLOCK_FINISH)
                return;
            const std::optional<Chunk> next = state_->avail_in == 0 ? chunks_.NextIdat() : std::nullopt;
            if (!next) // the data ends before its zlib stream does
                FailPng(SPNG_EIDAT_STREAM, origin_);
            Feed(next->data);
        }
    }

    Chunks& chunks_;
    const StreamOrigin& origin_;
    std::unique_ptr<inflate_state> state_ = std::make_unique<inflate_state>();
};

std::uint8_t Paeth(int left, int above, int aboveLeft)
{
    const int toLeft = std::abs(above - aboveLeft), toAbove = std::abs(left - aboveLeft),
              toAboveLeft = std::abs(left + above - 2 * aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft)
        return static_cast<std::uint8_t>(left);
    return static_cast<std::uint8_t>(toAbove <= toAboveLeft ? above : aboveLeft);
}

// Undoes a row's filter in place, against the row above it (zeros above the
// first); step is the bytes of a whole pixel, at least one.
void Unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes,
              std::size_t step, const StreamOrigin& origin)
{
    const auto add = [&](std::size_t i, unsigned value) { row[i] = static_cast<std::uint8_t>(row[i] + value); };
    switch (filter) {
    case 0: // none
        return;
    case 1: // sub
        for (std::size_t i = step; i < bytes; ++i)
            add(i, row[i - step]);
        return;
    case 2: // up
        for (std::size_t i = 0; i < bytes; ++i)
            add(i, above[i]);
        return;
    case 3: // average
        for (std::size_t i = 0; i < std::min(step, bytes); ++i)
            add(i, above[i] >> 1);
        for (std::size_t i = step; i < bytes; ++i)
            add(i, (unsigned{row[i - step]} + above[i]) >> 1);
        return;
    case 4: // Paeth
        for (std::size_t i = 0; i < std::min(step, bytes); ++i)
            add(i, above[i]);
        for (std::size_t i = step; i < bytes; ++i)
            add(i, Paeth(row[i - step], above[i], above[i - step]));
        return;
    default:
        FailPng(SPNG_EFILTER, origin);
    }
}

// Reports each row decoded of all there are.
struct RowCount {
    const StreamOrigin& origin;
    std::uint64_t total;
    std::uint64_t done = 0;
    void Next() { origin.check.Progress(done++, total); }
};

// The rows of one image, the picture or one of its passes, inflated a batch
// at a time and unfiltered in place, each batch handed to rows().
template <class Rows>
void DecodeImage(Inflater& inflater, std::uint32_t width, std::uint32_t height, unsigned bitsPerPixel,
                 RowCount& count, const Rows& rows)
{
    const std::size_t bytes = PngRowBytes(width, bitsPerPixel), stride = bytes + 1;
    const std::size_t step = std::max(1u, bitsPerPixel / 8);
    const std::size_t batchRows = std::clamp<std::size_t>(kBatchBytes / stride, 1, height);
    // Row 0 holds the row above the batch, zeros above the picture's first.
    std::vector<std::uint8_t> batch(stride * (batchRows + 1));
    for (std::uint32_t y = 0; y < height;) {
        const auto inBatch = static_cast<std::uint32_t>(std::min<std::size_t>(batchRows, height - y));
        inflater.Fill(batch.data() + stride, stride * inBatch);
        for (std::size_t i = 1; i <= inBatch; ++i) {
            std::uint8_t* filtered = batch.data() + stride * i;
            count.Next();
            Unfilter(filtered[0], filtered + 1, filtered + 1 - stride, bytes, step, count.origin);
        }
        rows(PngRows{y, inBatch, batch.data() + stride + 1, stride});
        y += inBatch;
        std::memcpy(batch.data(), batch.data() + stride * inBatch, stride);
    }
}

// Adam7: where each pass's pixels start in the picture and how far apart they are.
struct Pass {
    std::uint32_t x, y, dx, dy;
    std::uint32_t Width(std::uint32_t width) const { return width > x ? (width - x + dx - 1) / dx : 0; }
    std::uint32_t Height(std::uint32_t height) const { return height > y ? (height - y + dy - 1) / dy : 0; }
};
constexpr Pass kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Puts the pixels of one row of a pass in their places in a row of the picture.
void Scatter(const std::uint8_t* pixels, std::uint32_t count, const Pass& pass, unsigned bitsPerPixel,
             std::uint8_t* row)
{
    if (bitsPerPixel >= 8) {
        const std::size_t bytes = bitsPerPixel / 8;
        for (std::uint64_t i = 0; i < count; ++i)
            std::memcpy(row + (pass.x + i * pass.dx) * bytes, pixels + i * bytes, bytes);
        return;
    }
    // Samples of 1, 2 or 4 bits, the leftmost in a byte's high bits.
    const unsigned mask = (1u << bitsPerPixel) - 1;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t from = i * bitsPerPixel, to = (pass.x + i * pass.dx) * bitsPerPixel;
        const unsigned sample = (pixels[from >> 3] >> (8 - bitsPerPixel - (from & 7))) & mask;
        row[to >> 3] = static_cast<std::uint8_t>(row[to >> 3] | sample << (8 - bitsPerPixel - (to & 7)));
    }
}

std::uint64_t InterlacedRows(std::uint32_t width, std::uint32_t height)
{
    std::uint64_t rows = 0;
    for (const Pass& pass : kPasses)
        if (pass.Width(width) > 0)
            rows += pass.Height(height);
    return rows;
}

// The bytes of the batch DecodeImage holds for rows of bytes each.
std::uint64_t BatchBytes(std::size_t bytes, std::uint32_t height)
{
    const std::size_t stride = bytes + 1;
    return stride * (std::clamp<std::size_t>(kBatchBytes / stride, 1, std::max(height, 1u)) + 1);
}

// The chunks after the pixel data, to the end of the stream: ancillary ones,
// passed over, and the end. Any other critical chunk is refused there as it
// is before the data, where libspng reads them.
void CheckChunksAfterData(Chunks& chunks, const StreamOrigin& origin)
{
    for (;;) {
        const Chunk chunk = chunks.Next();
        if (chunk.Is("IEND"))
            return;
        if (chunk.Is("IDAT") || chunk.Is("IHDR") || chunk.Is("PLTE"))
            FailPng(SPNG_ECHUNK_POS, origin);
        if (chunk.IsCritical())
            FailPng(SPNG_ECHUNK_UNKNOWN_CRITICAL, origin);
    }
}

// Whether libspng is to read a chunk before the pixel data: the header, the
// palette and the transparency, the chunks this reader uses, each of a few
// hundred bytes at most. A critical chunk of another kind is unknown to this
// reader and refused; ancillary ones are passed over, whatever their size and
// number, and never read.
bool KeptForLibspng(const Chunk& chunk, const StreamOrigin& origin)
{
    constexpr std::size_t kLongestKept = 3 * 256; // a palette's
    if (!chunk.Is("IHDR") && !chunk.Is("PLTE") && !chunk.Is("tRNS")) {
        if (chunk.IsCritical())
            FailPng(SPNG_ECHUNK_UNKNOWN_CRITICAL, origin);
        return false;
    }
    if (chunk.data.size() > kLongestKept)
        FailPng(SPNG_ECHUNK_SIZE, origin);
    return true;
}

// A pHYs chunk's pixels a metre, when its unit is the metre: unit 0 gives
// only the pixels' shape. A chunk of the wrong size says nothing.
std::optional<TResolution> PhysResolution(Bytes data)
{
    if (data.size() != 9 || data[8] != 1)
        return std::nullopt;
    return ResolutionFromDensity(BigEndian32(data.data()) / 100.0, BigEndian32(data.data() + 4) / 100.0,
                                 DensityUnit::Centimetre);
}

} // namespace

std::size_t PngRowBytes(std::uint32_t width, unsigned bitsPerPixel)
{
    return static_cast<std::size_t>((std::uint64_t{width} * bitsPerPixel + 7) / 8);
}

std::uint64_t PngDataBytes(const PngRowShape& shape)
{
    const std::size_t bytes = PngRowBytes(shape.width, shape.bitsPerPixel);
    const std::uint64_t picture = shape.interlaced ? std::uint64_t{bytes} * shape.height : 0;
    return sizeof(inflate_state) + BatchBytes(bytes, shape.height) + picture;
}

void DecodePngData(Bytes stream, const PngRowShape& shape, const StreamOrigin& origin,
                   const std::function<void(const PngRows& rows)>& rows)
{
    Chunks chunks(stream, origin);
    Inflater inflater(chunks, origin);
    if (!shape.interlaced) {
        RowCount count{origin, shape.height};
        DecodeImage(inflater, shape.width, shape.height, shape.bitsPerPixel, count, rows);
    } else {
        // Each pass is an image of its own; its rows land in the picture's.
        const std::size_t bytes = PngRowBytes(shape.width, shape.bitsPerPixel);
        std::vector<std::uint8_t> picture(bytes * shape.height);
        RowCount count{origin, InterlacedRows(shape.width, shape.height)};
        for (const Pass& pass : kPasses) {
            const std::uint32_t width = pass.Width(shape.width), height = pass.Height(shape.height);
            if (width == 0 || height == 0)
                continue;
            DecodeImage(inflater, width, height, shape.bitsPerPixel, count, [&](const PngRows& batch) {
                for (std::uint32_t i = 0; i < batch.count; ++i)
                    Scatter(batch.Row(i), width, pass, shape.bitsPerPixel,
                            picture.data() + bytes * (pass.y + std::size_t{batch.first + i} * pass.dy));
            });
        }
        rows(PngRows{0, shape.height, picture.data(), bytes});
    }
    inflater.Finish();
    CheckChunksAfterData(chunks, origin);
}

PngHead PngHeaderChunks(Bytes stream, const StreamOrigin& origin)
{
    static constexpr std::uint8_t kEmptyIdat[12] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    if (stream.size() < kSignatureBytes)
        FailPng(SPNG_IO_EOF, origin);
    if (!StartsWith(stream, kPngSignature))
        FailPng(SPNG_ESIGNATURE, origin);
    PngHead head{{stream.begin(), stream.begin() + kSignatureBytes}, std::nullopt};
    std::vector<std::uint8_t>& kept = head.chunks;
    bool physSeen = false;
    Chunks chunks(stream, origin);
    chunks.SkipToPixelData([&](const Chunk& chunk, Bytes whole) {
        if (kept.size() == kSignatureBytes && !chunk.Is("IHDR"))
            FailPng(SPNG_ENOIHDR, origin);
        if (chunk.Is("pHYs") && !std::exchange(physSeen, true))
            head.resolution = PhysResolution(chunk.data);
        if (!KeptForLibspng(chunk, origin))
            return;
        kept.insert(kept.end(), whole.begin(), whole.end());
    });
    kept.insert(kept.end(), std::begin(kEmptyIdat), std::end(kEmptyIdat));
    return head;
}

} // namespace formats
