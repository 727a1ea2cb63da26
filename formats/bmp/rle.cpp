// RLE8, RLE4 and OS/2 RLE24 pixel data: runs of one value, literal runs, end
// of line, delta and end of picture. Rows are stored bottom-up; pixels the
// data skips are black.
//
// Runs are clipped at the end of their row, as other readers do: widely used
// encoders code each row's padding bytes as pixels too, so the last run of a
// row may reach a few pixels past its end. The pixels past the end are
// dropped (a literal run's bytes and padding are still read past), and so is
// every further run on that row until an end of line or a delta. A code that
// moves out of the picture ends the data, keeping what was written: an end
// of line on its last row, a delta past its top, and a delta past the end of
// its row, which Chrome and GIMP read the same way (Firefox stops at the
// row's end instead; nothing wraps onto the next row). Data that ends before
// the picture is complete is an error. Nothing is written outside the bitmap.
//
// The codes are read twice, by one reader of their grammar: first to their
// end on the calling thread, writing nothing, so that data cut short is
// refused before a bitmap of the picture's size is made for it; that pass
// also notes where the codes reach each band of rows. Then the bands are
// decoded into the bitmap at once, on several threads, each from its note up
// to its end and writing only its own rows, into the bitmap as it comes from
// its allocator: the codes only ever move forward, so every pixel is written
// once or cleared once where a code skips it, and none is cleared first.
//
// Where the picture gets one thread anyway, and its bitmap is no more than
// a few times the file already held in memory, the codes are read once
// instead, checked as they are decoded into a bitmap made first: the check's
// walk costs as much as a third of the decoding, and is dearest for the files
// whose data is large beside their picture, for which a bitmap made in vain
// costs least (RleDecodesInOnePass).
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <exception>
#include <type_traits>
#include <vector>

#include "formats/bmp/format.h"
#include "formats/bmp/rowkernels.h"
#include "core/pool.h"

namespace formats {
namespace {

// Pixels are stored as integers of 4 and 8 bytes whose low bytes come first.
static_assert(std::endian::native == std::endian::little);

// A colour as blue | green << 8 | red << 16, stored as 4 bytes: the fourth
// is covered by the next pixel's store.
using Colour = std::uint32_t;
using Colours = std::array<Colour, 256>;

// The 8 bytes a run repeats: two pixels and a third's first two bytes. A run
// alternates two colours (the same one twice but for RLE4), so its period is
// 6 bytes and the pattern may be stored at any multiple of 6 from its start.
using Pattern = std::uint64_t;

// A block of a run's 8 pixels, as three 8-byte words: the pattern from its
// byte 0, 2 and 4, each stored 8 bytes past the last.
struct RunBlock {
    std::array<Pattern, 3> words;
};
using RunBlocks = std::array<RunBlock, 256>; // of each value byte, ready for the palette

Colour ColourAt(const std::uint8_t* bgr)
{
    return Colour{bgr[0]} | Colour{bgr[1]} << 8 | Colour{bgr[2]} << 16;
}

Pattern PatternOf(Colour first, Colour second)
{
    return first | Pattern{second} << 24 | Pattern{first} << 48;
}

RunBlock BlockOf(Pattern pattern)
{
    return {{pattern, pattern >> 16 | pattern >> 16 << 48, pattern << 16 | (pattern >> 32 & 0xffff)}};
}

// Literal runs and runs are stored in blocks of 8 pixels where their row has
// room, whatever their length: a photo's runs and literal runs are short and
// of every length, and a branch on the length would be mispredicted at
// nearly every code. A block store writes 24 bytes and may reach 2 past
// them; what lies past the end of the run there is not yet written, and the
// next codes overwrite it or the writer clears it. No store leaves its row's
// pixels.
constexpr unsigned kBlock = 8;
constexpr std::size_t kBlockBytes = 3 * kBlock;
constexpr std::size_t kPastBlocks = 2; // the bytes a block store may reach past its blocks

unsigned Blocks(unsigned count)
{
    return (count + kBlock - 1) / kBlock;
}

// Writes blocks of pixels of palette colours, the index of pixel i from
// index(i), a block's 24 bytes packed into three stores.
template <class Index>
void CopyIndexedBlocks(std::uint8_t* dst, unsigned blocks, const Colours& colours, Index index)
{
    const auto block = [&](unsigned from) {
        StoreEightColours(dst + 3 * from, [&](unsigned i) { return colours[index(from + i)]; });
    };
    block(0); // as for runs: most literal runs of a photo fit one block, and then the loop is not entered
    for (unsigned b = 1; b < blocks; ++b)
        block(kBlock * b);
}

// Writes count pixels of palette colours, the index of pixel i from index(i).
template <class Index>
void CopyIndexed(std::uint8_t* dst, unsigned count, const Colours& colours, Index index)
{
    if (count == 0)
        return;
    for (unsigned i = 0; i + 1 < count; ++i)
        std::memcpy(dst + 3 * i, &colours[index(i)], 4);
    std::memcpy(dst + 3 * (count - 1), &colours[index(count - 1)], 3);
}

// The three codings differ only in how a run's value and a literal run's
// pixels are stored. Copy writes count pixels at dst, the caller having
// clipped count to the row; CopyBlocks writes blocks of pixels, and reads the
// LiteralBytes of their pixels from src.

// One palette index a byte.
struct Rle8 {
    static constexpr std::size_t kValueBytes = 1; // after a run's count

    static RunBlocks MakeRunBlocks(const Colours& colours)
    {
        RunBlocks blocks;
        for (std::size_t b = 0; b < blocks.size(); ++b)
            blocks[b] = BlockOf(PatternOf(colours[b], colours[b]));
        return blocks;
    }

    static const RunBlock& RunBlockOf(const std::uint8_t* value, const RunBlocks& blocks) { return blocks[value[0]]; }

    static std::size_t LiteralBytes(unsigned count) { return count; }

    static void Copy(std::uint8_t* dst, unsigned count, const std::uint8_t* src, const Colours& colours)
    {
        CopyIndexed(dst, count, colours, [src](unsigned i) { return src[i]; });
    }

    static void CopyBlocks(std::uint8_t* dst, unsigned blocks, const std::uint8_t* src, const Colours& colours)
    {
        CopyIndexedBlocks(dst, blocks, colours, [src](unsigned i) { return src[i]; });
    }
};

// Two palette indices a byte, the high nibble first; a run alternates the two
// of its byte.
struct Rle4 {
    static constexpr std::size_t kValueBytes = 1;

    static RunBlocks MakeRunBlocks(const Colours& colours)
    {
        RunBlocks blocks;
        for (std::size_t b = 0; b < blocks.size(); ++b)
            blocks[b] = BlockOf(PatternOf(colours[b >> 4], colours[b & 15]));
        return blocks;
    }

    static const RunBlock& RunBlockOf(const std::uint8_t* value, const RunBlocks& blocks) { return blocks[value[0]]; }

    static std::size_t LiteralBytes(unsigned count) { return (std::size_t{count} + 1) / 2; }

    static unsigned Nibble(const std::uint8_t* src, unsigned i)
    {
        return i % 2 == 0 ? src[i / 2] >> 4 : src[i / 2] & 15;
    }

    static void Copy(std::uint8_t* dst, unsigned count, const std::uint8_t* src, const Colours& colours)
    {
        CopyIndexed(dst, count, colours, [src](unsigned i) { return Nibble(src, i); });
    }

    static void CopyBlocks(std::uint8_t* dst, unsigned blocks, const std::uint8_t* src, const Colours& colours)
    {
        CopyIndexedBlocks(dst, blocks, colours, [src](unsigned i) { return Nibble(src, i); });
    }
};

// Blue, green and red bytes, in the bitmap's own order.
struct Rle24 {
    static constexpr std::size_t kValueBytes = 3;

    static RunBlocks MakeRunBlocks(const Colours&) { return {}; }

    static RunBlock RunBlockOf(const std::uint8_t* value, const RunBlocks&)
    {
        return BlockOf(PatternOf(ColourAt(value), ColourAt(value)));
    }

    static std::size_t LiteralBytes(unsigned count) { return 3 * std::size_t{count}; }

    static void Copy(std::uint8_t* dst, unsigned count, const std::uint8_t* src, const Colours&)
    {
        std::memcpy(dst, src, 3 * std::size_t{count});
    }

    static void CopyBlocks(std::uint8_t* dst, unsigned blocks, const std::uint8_t* src, const Colours&)
    {
        std::memcpy(dst, src, kBlockBytes * blocks);
    }
};

// Writes blocks of a run's pixels, one 24-byte copy a block. The first is
// stored before the loop: most runs of a photo fit one block, and then the
// loop is not entered.
void StoreRunBlocks(std::uint8_t* dst, unsigned blocks, const RunBlock& block)
{
    std::memcpy(dst, block.words.data(), kBlockBytes);
    for (unsigned b = 1; b < blocks; ++b)
        std::memcpy(dst + kBlockBytes * b, block.words.data(), kBlockBytes);
}

// Writes count pixels of a run that ends near the end of its row, with room
// bytes of the row left from dst: two pixels at a time while the pattern's 8
// bytes fit, then pixel by pixel.
void FillRun(std::uint8_t* dst, unsigned count, Pattern pattern, std::size_t room)
{
    const std::size_t bytes = 3 * std::size_t{count};
    std::size_t at = 0;
    for (; at + 6 <= bytes && at + 8 <= room; at += 6)
        std::memcpy(dst + at, &pattern, 8);
    for (; at < bytes; at += 3) {
        const Pattern pixel = pattern >> (at % 6 * 8);
        std::memcpy(dst + at, &pixel, 3);
    }
}

// A move to row toY enters every band not yet entered that starts at or
// below it, and the codes go on from next.
void EnterBands(RleBands& bands, unsigned toX, unsigned toY, std::size_t next)
{
    while (bands.entries.size() < bands.count && bands.Start(static_cast<unsigned>(bands.entries.size())) <= toY)
        bands.entries.push_back({next, toX, toY});
}

// The pass that reads the codes only, writing nothing: it follows the
// column the codes move, and records where they reach each band of rows,
// which only a move enters.
struct NoPixels {
    const unsigned width;
    RleBands& bands;

    void Row(unsigned) {}

    // Runs only move the column, and a run past the end of the row stops it
    // there: summed in a column too wide to overflow, and clipped once, the
    // runs cost an addition each.
    using Column = std::uint64_t;
    void Run(const std::uint8_t* code, Column& x) const { x += code[0]; }
    unsigned Clip(Column x) const { return static_cast<unsigned>(std::min<Column>(x, width)); }

    void Literal(unsigned, unsigned, const std::uint8_t*, std::size_t) {}

    // Codes are read one by one: a run costs an addition.
    void ShortCodes(const std::uint8_t*, std::size_t, std::size_t&, unsigned&) {}

    void Skip(unsigned, unsigned, unsigned toX, unsigned toY, std::size_t next) { EnterBands(bands, toX, toY, next); }
};

// A palette's colours and its runs' blocks, made once for all the bands.
template <class Format>
struct Palette {
    explicit Palette(const Layout& layout) : colours(ColoursOf(layout)), runBlocks(Format::MakeRunBlocks(colours)) {}

    static Colours ColoursOf(const Layout& layout)
    {
        Colours of;
        for (std::size_t i = 0; i < of.size(); ++i)
            of[i] = ColourAt(layout.palette.data() + 3 * i);
        return of;
    }

    const Colours colours;
    const RunBlocks runBlocks;
};

// The bitmap's rows, taken once on the calling thread: each band's writer
// reaches its own rows from here and calls nothing of the bitmap.
struct Rows {
    std::uint8_t* top; // row 0 from the top
    std::size_t stride;
    unsigned height;
    bool stream; // through a scratch row, past the caches: see PixelWriter

    std::uint8_t* FromBottom(unsigned y) const { return top + stride * (height - 1 - y); }
};

// A bitmap this big outgrows the caches: its rows are written into a
// scratch row, which stays in them, and streamed into the bitmap, whose lines
// then need not be read before they are written.
constexpr std::size_t kStreamFrom = std::size_t{32} << 20;

// The bitmap's rows below end, as a pass writes them: the current row, and
// the clearing of the pixels the codes skip. Where the rows are streamed,
// the pass's owner calls Finish once the codes are done.
class RowStore {
public:
    RowStore(const Layout& layout, Rows rows, unsigned end)
        : width_(static_cast<unsigned>(layout.width)), rowBytes_(3 * std::size_t{width_}), rows_(rows), end_(end),
          scratch_(rows.stream ? rowBytes_ : 0)
    {
    }

    // Row y from the bottom, which the next codes write; a streamed row is
    // complete once the codes leave it.
    void Row(unsigned y)
    {
        std::uint8_t* row = rows_.FromBottom(y);
        if (!rows_.stream) {
            row_ = row;
            return;
        }
        if (row == target_)
            return;
        Flush();
        target_ = row;
        row_ = scratch_.data();
    }

    // Streams the last row into the bitmap, and orders the streamed stores
    // before what the thread does next.
    void Finish()
    {
        Flush();
        FinishStreaming();
    }

    // The position moves from column x of row y, below end, to column toX of
    // row toY, at most the height (past the top); the pixels between, in the
    // order the codes write them, are skipped: clears those below end.
    void Skip(unsigned x, unsigned y, unsigned toX, unsigned toY)
    {
        if (toY == y) {
            Clear(x, toX);
            return;
        }
        Clear(x, width_);
        for (unsigned row = y + 1; row < std::min(toY, end_); ++row) {
            Row(row);
            Clear(0, width_);
        }
        if (toY < end_) {
            Row(toY);
            Clear(0, toX);
        }
    }

protected:
    // Columns from up to before to of the current row.
    void Clear(unsigned from, unsigned to)
    {
        assert(from <= to && to <= width_);
        std::memset(row_ + 3 * std::size_t{from}, 0, 3 * std::size_t{to - from});
    }

    const unsigned width_;
    const std::size_t rowBytes_; // of the pixels of a row, without its padding
    std::uint8_t* row_ = nullptr; // the current row; its bytes from the current column on are not yet written

private:
    void Flush()
    {
        if (target_ != nullptr)
            StreamBytes(scratch_.data(), target_, rowBytes_);
    }

    const Rows rows_;
    const unsigned end_; // the first row from the bottom that is not this writer's
    std::vector<std::uint8_t> scratch_; // the current row, where the rows are streamed
    std::uint8_t* target_ = nullptr;    // the bitmap's row the scratch row is streamed into
};

// The pass that stores the pixels of the codes in the bitmap's rows below
// end, and clears those they skip.
template <class Format>
class PixelWriter : public RowStore {
public:
    PixelWriter(const Layout& layout, const Palette<Format>& palette, Rows rows, unsigned end)
        : RowStore(layout, rows, end), colours_(palette.colours), runBlocks_(palette.runBlocks)
    {
    }

    // Each run clips the column to the row itself.
    using Column = unsigned;
    unsigned Clip(unsigned x) const { return x; }

    // Codes are read one by one (ShortCodes).
    void ShortCodes(const std::uint8_t*, std::size_t, std::size_t&, unsigned&) {}

    // The run at code from column x on: moves x past its pixels, clipped to
    // the row.
    void Run(const std::uint8_t* code, unsigned& x) const
    {
        const unsigned count = code[0];
        const auto& block = Format::RunBlockOf(code + 1, runBlocks_); // RLE24's is made here, the others' ready
        std::uint8_t* dst = row_ + 3 * std::size_t{x};
        const unsigned blocks = Blocks(count);
        if (BlocksFit(x, blocks)) {
            StoreRunBlocks(dst, blocks, block);
            x += count;
        } else {
            const unsigned kept = std::min(count, width_ - x);
            FillRun(dst, kept, block.words[0], rowBytes_ - 3 * std::size_t{x});
            x += kept;
        }
    }

    // count pixels from column x on, all within the row, stored at src with
    // srcBytes bytes of the data from there.
    void Literal(unsigned x, unsigned count, const std::uint8_t* src, std::size_t srcBytes)
    {
        std::uint8_t* dst = row_ + 3 * std::size_t{x};
        const unsigned blocks = Blocks(count);
        if (BlocksFit(x, blocks) && Format::LiteralBytes(kBlock * blocks) <= srcBytes)
            Format::CopyBlocks(dst, blocks, src, colours_);
        else
            Format::Copy(dst, count, src, colours_);
    }

    void Skip(unsigned x, unsigned y, unsigned toX, unsigned toY, std::size_t = 0) { RowStore::Skip(x, y, toX, toY); }

private:
    bool BlocksFit(unsigned x, unsigned blocks) const
    {
        return 3 * std::size_t{x} + kBlockBytes * blocks + kPastBlocks <= rowBytes_;
    }

    const Colours& colours_;
    const RunBlocks& runBlocks_;
};

// RLE8's runs and literal runs are mostly short and of every length, and
// which of the two comes next is a coin's toss in a photo: branching on it
// costs a misprediction at most codes. So the codes of a row write palette
// indices, a fixed block of them a code (DecodeRle8Codes), and the row's
// indices become colours in one pass (ExpandIndices) before the codes skip
// pixels or leave the row.

// RLE8's palette, as ExpandIndices looks it up.
struct IndexPalette {
    explicit IndexPalette(const Layout& layout) : tables(PaletteTablesOf(layout.palette.data())) {}

    const PaletteTables tables;
};

// The pass of RLE8 that stores the pixels of the codes in the bitmap's rows
// below end through a row of palette indices.
class IndexWriter : public RowStore {
public:
    IndexWriter(const Layout& layout, const IndexPalette& palette, Rows rows, unsigned end)
        : RowStore(layout, rows, end), palette_(palette.tables), indices_(width_ + kRle8Block)
    {
    }

    using Column = unsigned;
    unsigned Clip(unsigned x) const { return x; }

    // Runs and literal runs from byte at of the data on, from column x,
    // while they have a block's bytes past them: moves at and x past the
    // codes read, and leaves the rest to the caller's checked reading.
    void ShortCodes(const std::uint8_t* data, std::size_t size, std::size_t& at, unsigned& x)
    {
        const Rle8Codes done = DecodeRle8Codes(data + at, data + size, indices_.data(), x, width_);
        at = static_cast<std::size_t>(done.code - data);
        x = done.x;
    }

    void Run(const std::uint8_t* code, unsigned& x)
    {
        const unsigned kept = std::min<unsigned>(code[0], width_ - x);
        std::memset(indices_.data() + x, code[1], kept);
        x += kept;
    }

    void Literal(unsigned x, unsigned count, const std::uint8_t* src, std::size_t)
    {
        std::memcpy(indices_.data() + x, src, count);
    }

    void Skip(unsigned x, unsigned y, unsigned toX, unsigned toY, std::size_t = 0)
    {
        ExpandTo(x);
        RowStore::Skip(x, y, toX, toY);
        expanded_ = toX;
    }

private:
    // The colours of the row's pixels written since the last skip, up to
    // column x.
    void ExpandTo(unsigned x)
    {
        assert(expanded_ <= x && x <= width_);
        ExpandIndices(indices_.data() + expanded_, palette_, row_ + 3 * std::size_t{expanded_}, x - expanded_);
    }

    const PaletteTables& palette_;
    std::vector<std::uint8_t> indices_; // the current row's, and a block past it
    unsigned expanded_ = 0;             // the column from which the current row's indices are not yet colours
};

// The pass that writes a coding's pixels, and the palette it is given.
template <class Format>
using WriterFor = std::conditional_t<std::is_same_v<Format, Rle8>, IndexWriter, PixelWriter<Format>>;
template <class Format>
using PaletteFor = std::conditional_t<std::is_same_v<Format, Rle8>, IndexPalette, Palette<Format>>;

// The check reports its progress every few hundred kilobytes of pixels,
// which the writing takes a fraction of a millisecond for.
constexpr std::size_t kReportBytes = std::size_t{256} << 10;

// Reports the rows the check has got to, of the two passes' rows together.
struct PassProgress {
    const PictureCheck& check;
    const unsigned total;

    void operator()(unsigned rows) const { check.Progress(rows, total); }
};

// A code of the data, as a message names it.
enum class Code { Between, Run, Literal, Delta };

// The grammar of the codes, and the position they move: each pass follows it
// the same way, and the pass says what becomes of the pixels. A reader
// starts where the codes reach a band, and stops once they leave the rows
// below end.
template <class Format, class Pass>
class RleReader {
public:
    RleReader(Bytes bytes, const Layout& layout, Pass& pass, RleBands::Entry from, unsigned end,
              const PassProgress* progress, const std::string& fileName)
        : bytes_(bytes), layout_(layout), pass_(pass), progress_(progress), fileName_(fileName),
          width_(static_cast<unsigned>(layout.width)), height_(static_cast<unsigned>(layout.height)), end_(end),
          at_(from.at), rowsPerReport_(std::max<unsigned>(1, kReportBytes / (3 * width_))), x_(from.x), y_(from.y)
    {
        assert(y_ < end_ && end_ <= height_);
        pass_.Row(y_);
    }

    void Run()
    {
        Codes();
        if (y_ < end_)
            MoveTo(0, height_); // what the data left out of the picture is black
    }

private:
    static constexpr std::size_t kCode = 1 + Format::kValueBytes; // a run's count and value

    // Reads codes up to the end of the rows, the end of the data once every
    // row is written, an end of picture, or a move past the top.
    void Codes()
    {
        while (y_ < end_) {
            pass_.ShortCodes(bytes_.data(), bytes_.size(), at_, x_);
            EncodedRuns();
            start_ = at_;
            if (BytesLeft() < 2) {
                if (y_ == height_ - 1 && x_ == width_)
                    return; // every row written: the end-of-picture mark may be missing
                CutShort(Code::Between);
            }
            if (bytes_[at_] != 0)
                CutShort(Code::Run); // the runs stop before a run only where its value is cut short
            const unsigned escape = bytes_[at_ + 1];
            at_ += 2;
            switch (escape) {
            case 0: EndOfLine(); break;
            case 1: return; // end of picture
            case 2: Delta(); break;
            default: LiteralRun(escape);
            }
        }
    }

    // Runs of one value (RLE4: of two, alternating) up to the next escape or
    // the end of the data, which may cut a run short. Where neighbours differ,
    // common encoders write a run for each pixel, so this is the bulk of a
    // photo's data. The position is held in locals, which the pixel stores
    // cannot be taken to change.
    void EncodedRuns()
    {
        const std::uint8_t* data = bytes_.data();
        const std::size_t size = bytes_.size();
        std::size_t at = at_;
        typename Pass::Column x = x_;
        for (; size - at >= kCode && data[at] != 0; at += kCode)
            pass_.Run(data + at, x);
        at_ = at;
        x_ = pass_.Clip(x);
    }

    // count pixels stored one by one, padded to an even count of bytes.
    void LiteralRun(unsigned count)
    {
        const std::size_t dataBytes = Format::LiteralBytes(count);
        const std::size_t srcBytes = BytesLeft();
        const std::uint8_t* src = CodeBytes(dataBytes, Code::Literal);
        const unsigned kept = std::min(count, width_ - x_);
        pass_.Literal(x_, kept, src, srcBytes);
        x_ += kept;
        at_ += std::min(dataBytes % 2, BytesLeft()); // the padding of the data's last code may be missing
    }

    void EndOfLine() { MoveTo(0, y_ + 1); }

    void Delta()
    {
        const std::uint8_t* move = CodeBytes(2, Code::Delta);
        const unsigned dx = move[0], dy = move[1];
        if (dx > width_ - x_)
            MoveTo(0, height_); // past the end of the row: the data ends here
        else
            MoveTo(x_ + dx, y_ + dy); // past the top, it ends the data
    }

    // Moves the position forward to column x of row y, or past the top.
    void MoveTo(unsigned x, unsigned y)
    {
        if (y_ == height_)
            return; // already past the top
        y = std::min(y, height_);
        pass_.Skip(x_, y_, x, y, at_);
        x_ = x;
        y_ = y;
        if (progress_ && (y_ >= nextReport_ || y_ == height_)) {
            (*progress_)(y_);
            nextReport_ = y_ + rowsPerReport_;
        }
    }

    std::size_t BytesLeft() const { return bytes_.size() - at_; }

    // The next n bytes of the current code, which must all be present;
    // moves past them.
    const std::uint8_t* CodeBytes(std::size_t n, Code code)
    {
        if (BytesLeft() < n)
            CutShort(code);
        const std::uint8_t* taken = bytes_.data() + at_;
        at_ += n;
        return taken;
    }

    // The data ends inside code, which starts at start_, or between codes.
    [[noreturn]] void CutShort(Code code) const
    {
        const std::size_t end = bytes_.size() - layout_.pixelOffset, start = start_ - layout_.pixelOffset;
        if (code == Code::Between)
            Fail(fileName_, Fault::Damaged,
                 _("its pixel data ends at byte %zu, in row %u from the bottom of %u, before the end-of-picture mark"),
                 end, y_, height_);
        Fail(fileName_, Fault::Damaged,
             code == Code::Run ? _("its pixel data ends at byte %zu inside a run that starts at byte %zu, in row %u "
                                   "from the bottom of %u, before the end-of-picture mark")
             : code == Code::Literal
                 ? _("its pixel data ends at byte %zu inside a literal run that starts at byte %zu, in row %u from "
                     "the bottom of %u, before the end-of-picture mark")
                 : _("its pixel data ends at byte %zu inside a delta that starts at byte %zu, in row %u from the "
                     "bottom of %u, before the end-of-picture mark"),
             end, start, y_, height_);
    }

    Bytes bytes_;
    const Layout& layout_;
    Pass& pass_;
    const PassProgress* progress_; // none for a band
    const std::string& fileName_;
    const unsigned width_, height_;
    const unsigned end_;    // the first row from the bottom past the reader's
    std::size_t at_;        // the next byte to read
    const unsigned rowsPerReport_;
    unsigned nextReport_ = 0; // the row from which the progress is next reported
    std::size_t start_ = 0; // where the current code starts
    unsigned x_;            // column of the next pixel; width_ once the row is full
    unsigned y_;            // row from the bottom; height_ once past the top
};

// Calls read<Format>() for the layout's coding.
template <class Read>
void ForCoding(Coding coding, Read read)
{
    assert(IsRle(coding));
    if (coding == Coding::Rle8)
        read.template operator()<Rle8>();
    else if (coding == Coding::Rle4)
        read.template operator()<Rle4>();
    else
        read.template operator()<Rle24>();
}

// Enough bands for every thread to take a few, each long beside the wake-up
// of a thread.
constexpr unsigned kMostBands = 64;

// Band band from where the codes reach it: its pixels before that are
// cleared, then its codes decoded up to its end. Runs on any thread; the
// data was checked, so it raises nothing.
template <class Format>
void DecodeBand(Bytes bytes, const Layout& layout, const PaletteFor<Format>& palette, Rows rows, const RleBands& bands,
                unsigned band, const std::string& fileName) noexcept
{
    const unsigned start = bands.Start(band), end = bands.Start(band + 1);
    const RleBands::Entry from = bands.entries[band];
    WriterFor<Format> pass(layout, palette, rows, end);
    pass.Row(start);
    pass.Skip(0, start, from.x, from.y);
    if (from.y < end)
        RleReader<Format, WriterFor<Format>>(bytes, layout, pass, from, end, nullptr, fileName).Run();
    pass.Finish();
}

// The decoding's progress: the bands' rows that every thread has done,
// reported by the calling thread between its bands. A cancel there stops the
// bands not yet started, and is raised once the threads are done.
class BandProgress {
public:
    BandProgress(const PictureCheck& check, unsigned height) : check_(check), height_(height) {}

    bool Stopped() const { return stopped_.load(std::memory_order_relaxed); }
    void Decoded(unsigned rows) { rows_.fetch_add(rows, std::memory_order_relaxed); }

    void Report() noexcept
    {
        if (Stopped())
            return;
        try {
            check_.Progress(height_ + rows_.load(std::memory_order_relaxed), 2 * std::uint64_t{height_});
        } catch (...) {
            raised_ = std::current_exception();
            stopped_.store(true, std::memory_order_relaxed);
        }
    }

    void RaiseIfStopped() const
    {
        if (raised_)
            std::rethrow_exception(raised_);
    }

private:
    const PictureCheck& check_;
    const unsigned height_;
    std::atomic<unsigned> rows_{0};
    std::atomic<bool> stopped_{false};
    std::exception_ptr raised_; // the calling thread's alone
};

} // namespace

RleBands CheckRle(Bytes bytes, const Layout& layout, const PictureCheck& check, const std::string& fileName)
{
    const auto width = static_cast<unsigned>(layout.width), height = static_cast<unsigned>(layout.height);
    RleBands bands{height, static_cast<unsigned>(PiecesFor(layout.width, layout.height,
                                                           static_cast<int>(std::min(height, kMostBands)))),
                   {}};
    bands.entries.reserve(bands.count);
    bands.entries.push_back({layout.pixelOffset, 0, 0});
    ForCoding(layout.coding, [&]<class Format>() {
        check.Progress(0, 2 * std::uint64_t{height});
        NoPixels pass{width, bands};
        const PassProgress progress{check, 2 * height};
        RleReader<Format, NoPixels>(bytes, layout, pass, bands.entries[0], height, &progress, fileName).Run();
    });
    assert(bands.entries.size() == bands.count && "every band reached or passed");
    return bands;
}

bool RleDecodesInOnePass(const Layout& layout, std::size_t bytes)
{
    const std::uint64_t pixels = std::uint64_t{static_cast<unsigned>(layout.width)} * static_cast<unsigned>(layout.height);
    return ThreadsForPicture(layout.width, layout.height) <= 1 && 3 * pixels <= kRleOnePassRatio * std::uint64_t{bytes};
}

void CheckAndDecodeRle(Bytes bytes, const Layout& layout, TBitmap& bitmap, const PictureCheck& check,
                       const std::string& fileName)
{
    const auto height = static_cast<unsigned>(layout.height);
    const Rows rows{bitmap.GetScanline(0), bitmap.GetStride(), height, bitmap.GetStride() * height >= kStreamFrom};
    ForCoding(layout.coding, [&]<class Format>() {
        check.Progress(0, height);
        const PaletteFor<Format> palette(layout);
        WriterFor<Format> pass(layout, palette, rows, height);
        const PassProgress progress{check, height};
        RleReader<Format, WriterFor<Format>>(bytes, layout, pass, {layout.pixelOffset, 0, 0}, height, &progress,
                                               fileName)
            .Run();
        pass.Finish();
    });
}

void DecodeRle(Bytes bytes, const Layout& layout, const RleBands& bands, TBitmap& bitmap, const PictureCheck& check,
               const std::string& fileName)
{
    const auto height = static_cast<unsigned>(layout.height);
    const Rows rows{bitmap.GetScanline(0), bitmap.GetStride(), height, bitmap.GetStride() * height >= kStreamFrom};
    ForCoding(layout.coding, [&]<class Format>() {
        const PaletteFor<Format> palette(layout);
        BandProgress progress(check, height);
        ForEachPiece(
            layout.width, layout.height, static_cast<int>(bands.count),
            [&](int band) {
                if (progress.Stopped())
                    return;
                const auto b = static_cast<unsigned>(band);
                DecodeBand<Format>(bytes, layout, palette, rows, bands, b, fileName);
                progress.Decoded(bands.Start(b + 1) - bands.Start(b));
            },
            [&] { progress.Report(); });
        progress.RaiseIfStopped();
    });
    check.Progress(2 * std::uint64_t{height}, 2 * std::uint64_t{height});
}

} // namespace formats
