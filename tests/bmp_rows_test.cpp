// Uncompressed rows of every depth, decoded through the reader's tables,
// against a plain per-pixel reading of the same rows; rows read in batches,
// from memory and from a source that is read piece by piece; and loads that
// stop at their next progress report once cancelled.
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "formats/bmp/bmp.h"
#include "bmp_writer.h"
#include "core/loadprogress.h"

using namespace bmptest;

namespace {

// A kind of uncompressed row: its depth and, for 16 and 32 bits, its masks.
struct RowKind {
    const char* name;
    unsigned bits;
    std::array<std::uint32_t, 3> masks{}; // red, green, blue; none: the depth's default
};

const RowKind kKinds[] = {
    {"Indexed1", 1},
    {"Indexed2", 2},
    {"Indexed4", 4},
    {"Indexed8", 8},
    {"Rgb555", 16},
    {"Rgb565", 16, {0xF800, 0x07E0, 0x001F}},
    {"Odd16", 16, {0x000F, 0x3FF0, 0xC000}}, // 4, 10 and 2 bits, red lowest
    {"Bgrx32", 32},
    {"BitFieldsBgrx32", 32, {0xFF0000, 0xFF00, 0xFF}},
    {"Xrgb32", 32, {0xFF00, 0xFF0000, 0xFF000000}},
    {"Rgb10_32", 32, {0x3FF00000, 0xFFC00, 0x3FF}},
    {"Rgb24", 24},
};

// A channel's value scaled to 8 bits, the nearest integer to v * 255 / max.
std::uint8_t Scaled(std::uint32_t pixel, std::uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint64_t max = mask >> shift, v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((2 * v * 255 + max) / (2 * max));
}

std::array<std::uint32_t, 3> MasksOf(const RowKind& kind)
{
    if (kind.masks[0] != 0)
        return kind.masks;
    return kind.bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                           : std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};
}

// A picture of random pixel values of the kind, and what each pixel must
// read as, taken one pixel at a time.
struct Fixture {
    BmpFields fields;
    std::vector<std::vector<Rgb>> rowsTopFirst;
};

Fixture RandomPicture(const RowKind& kind, int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Fixture f;
    f.fields.width = width;
    f.fields.height = height;
    f.fields.bitsPerPixel = static_cast<std::uint16_t>(kind.bits);
    const auto masks = MasksOf(kind);
    if (kind.masks[0] != 0) {
        f.fields.compression = 3;
        std::copy(masks.begin(), masks.end(), f.fields.masks.begin());
    }
    if (kind.bits <= 8)
        for (unsigned i = 0; i < (1u << kind.bits); ++i)
            f.fields.palette.push_back(
                {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())});
    std::vector<std::vector<std::uint32_t>> stored(static_cast<std::size_t>(height));
    f.rowsTopFirst.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) { // stored bottom-up
        auto& want = f.rowsTopFirst[static_cast<std::size_t>(height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            const std::uint64_t all = kind.bits == 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << kind.bits) - 1;
            const auto v = static_cast<std::uint32_t>(random() & all);
            stored[static_cast<std::size_t>(y)].push_back(v);
            if (kind.bits <= 8)
                want.push_back(f.fields.palette[v]);
            else
                want.push_back({Scaled(v, masks[0]), Scaled(v, masks[1]), Scaled(v, masks[2])});
        }
    }
    f.fields.pixels = PackRows(stored, kind.bits);
    return f;
}

// The bytes of a file as a file gives them: a piece at a time, not where
// they lie in memory. Cancels the load on its second read (the first reads
// the headers), when given one to cancel.
class PieceByPiece final : public ByteSource {
public:
    explicit PieceByPiece(const Bytes& bytes, LoadProgress* cancel = nullptr) : bytes_(bytes), cancel_(cancel) {}

    std::uint64_t Size() const override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override
    {
        if (cancel_ && ++reads_ == 2)
            cancel_->Cancel();
        const std::size_t got = MemoryBytes(bytes_).ReadAt(offset, buffer);
        bytesRead += got;
        return got;
    }

    std::size_t bytesRead = 0;

private:
    const Bytes& bytes_;
    LoadProgress* cancel_;
    int reads_ = 0;
};

class Rows : public testing::TestWithParam<RowKind> {};

TEST_P(Rows, ReadAsEachPixelAloneForEveryTailWidth)
{
    for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 65}) {
        const Fixture f = RandomPicture(GetParam(), width, 3, static_cast<unsigned>(width));
        const Bytes file = WriteBmp(f.fields);
        EXPECT_TRUE(RowsAre(ReadBmp(file, "rows.bmp"), f.rowsTopFirst)) << width << " wide, from memory";
        PieceByPiece source(file);
        EXPECT_TRUE(RowsAre(ReadBmp(source, "rows.bmp", {}), f.rowsTopFirst)) << width << " wide, from a file";
    }
}

// About 1 MB of rows of each kind: several batches, the last one short.
TEST_P(Rows, ReadInBatches)
{
    const RowKind& kind = GetParam();
    const int width = static_cast<int>(8 * 1024 * 1024 / 2 / 1001 / kind.bits) | 1;
    const Fixture f = RandomPicture(kind, width, 1001, 5);
    const Bytes file = WriteBmp(f.fields);
    EXPECT_TRUE(RowsAre(ReadBmp(file, "rows.bmp"), f.rowsTopFirst)) << "from memory";
    PieceByPiece source(file);
    EXPECT_TRUE(RowsAre(ReadBmp(source, "rows.bmp", {}), f.rowsTopFirst)) << "from a file";
}

// A bitmap of more than 32 MiB, too big for the caches, is written past
// them: its rows all the same.
TEST(BigRows, ReadAsEachPixelAlone)
{
    for (const RowKind& kind : {kKinds[0], kKinds[3], kKinds[5]}) {
        const Fixture f = RandomPicture(kind, 4097, 2800, 3);
        EXPECT_TRUE(RowsAre(ReadBmp(WriteBmp(f.fields), "rows.bmp"), f.rowsTopFirst)) << kind.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Bmp, Rows, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<RowKind>& kind) { return std::string(kind.param.name); });

// 600 rows of 600 pixels as RLE8: each row one run of 200 and two literal
// runs of 200, then an end of line.
Bytes Rle8File()
{
    BmpFields f;
    f.width = 600;
    f.height = 600;
    f.bitsPerPixel = 8;
    f.compression = 1;
    f.palette = {{0, 0, 0}, {255, 255, 255}};
    for (int y = 0; y < 600; ++y) {
        f.pixels.insert(f.pixels.end(), {200, 1});
        for (int literal = 0; literal < 2; ++literal) {
            f.pixels.insert(f.pixels.end(), {0, 200});
            for (int x = 0; x < 200; ++x)
                f.pixels.push_back(static_cast<std::uint8_t>((x + y) % 2));
        }
        f.pixels.insert(f.pixels.end(), {0, static_cast<std::uint8_t>(y == 599 ? 1 : 0)});
    }
    return WriteBmp(f);
}

struct CancelCase {
    const char* name;
    Bytes file;
    bool readWhole; // compressed data is read whole before it is decoded
};

std::vector<CancelCase> CancelCases()
{
    return {
        {"Rgb24", WriteBmp(RandomPicture(kKinds[11], 600, 600, 1).fields), false},
        // Decoded rows are read 4 MiB at a time: a file of three batches.
        {"Indexed8", WriteBmp(RandomPicture(kKinds[3], 4000, 3000, 2).fields), false},
        {"Rle8", Rle8File(), true},
    };
}

class Cancel : public testing::TestWithParam<CancelCase> {};

// The load is cancelled as it reads its pixel data: the next report stops
// it, before the rest of the rows are read (or decoded).
TEST_P(Cancel, StopsTheLoadAtTheNextReport)
{
    const Bytes& file = GetParam().file;
    PieceByPiece whole(file);
    ASSERT_NO_THROW(ReadBmp(whole, "big.bmp", {}));
    LoadProgress progress;
    PieceByPiece source(file, &progress);
    EXPECT_THROW(ReadBmp(source, "big.bmp", PictureCheck([](const PictureNeeds&) {}, &progress)), LoadCancelled);
    if (!GetParam().readWhole) {
        EXPECT_LT(source.bytesRead, file.size() / 2) << "of " << file.size();
    }
}

// Without a cancel, the reports reach the end.
TEST_P(Cancel, ReportsTheWholeLoadDone)
{
    LoadProgress progress;
    MemoryBytes source(GetParam().file);
    ReadBmp(source, "big.bmp", PictureCheck([](const PictureNeeds&) {}, &progress));
    EXPECT_EQ(progress.Permille(), 1000);
}

INSTANTIATE_TEST_SUITE_P(Bmp, Cancel, testing::ValuesIn(CancelCases()),
                         [](const testing::TestParamInfo<CancelCase>& c) { return std::string(c.param.name); });

} // namespace
