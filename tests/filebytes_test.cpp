// FileBytes::ReadScattered: the rows of padded 24-bit pictures read into
// their pieces, as many as preadv takes in one call (IOV_MAX) and more,
// against the same bytes read from memory; and a file that ends inside a
// batch of pieces.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/filebytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Picture {
    const char* name;
    int width, height;
};

// Rows of 3 * width bytes, each followed by its padding to 4 bytes but the
// last: the pieces a reader of such a picture asks for.
class Pieces {
public:
    Pieces(int width, int height)
        : rowBytes_(3 * static_cast<std::size_t>(width)), padding_((4 - rowBytes_ % 4) % 4),
          rows_(static_cast<std::size_t>(height), Bytes(rowBytes_)), pads_(rows_.size(), Bytes(padding_))
    {
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            pieces_.emplace_back(rows_[r]);
            if (padding_ != 0 && r + 1 < rows_.size())
                pieces_.emplace_back(pads_[r]);
        }
    }

    std::span<const std::span<std::uint8_t>> All() const { return pieces_; }
    std::size_t Total() const { return (rowBytes_ + padding_) * rows_.size() - padding_; }
    const std::vector<Bytes>& Rows() const { return rows_; }

private:
    std::size_t rowBytes_, padding_;
    std::vector<Bytes> rows_, pads_;
    std::vector<std::span<std::uint8_t>> pieces_;
};

class ReadScattered : public testing::TestWithParam<Picture> {
protected:
    void SetUp() override
    {
        path_ = std::filesystem::path(testing::TempDir()) /
                ("filebytes_test_" + std::to_string(::getpid()) + "_" + GetParam().name + ".bin");
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // The file: its first size bytes of a counting pattern.
    Bytes Write(std::size_t size) const
    {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    std::filesystem::path path_;
};

constexpr std::size_t kOffset = 54; // where the rows start, as after a BMP file's headers

TEST_P(ReadScattered, FillsEachPieceAsFromMemory)
{
    const Picture& p = GetParam();
    Pieces fromFile(p.width, p.height), fromMemory(p.width, p.height);
    const Bytes bytes = Write(kOffset + fromFile.Total());
    FileBytes file(path_.string());
    MemoryBytes memory(bytes);
    EXPECT_EQ(file.ReadScattered(kOffset, fromFile.All()), fromFile.Total());
    EXPECT_EQ(memory.ReadScattered(kOffset, fromMemory.All()), fromMemory.Total());
    EXPECT_EQ(fromFile.Rows(), fromMemory.Rows());
}

// The file ends half way through the second batch of IOV_MAX pieces (or
// the only one): the rows before are read, and the count says where.
TEST_P(ReadScattered, StopsWhereTheFileEndsInsideABatch)
{
    const Picture& p = GetParam();
    Pieces fromFile(p.width, p.height), fromMemory(p.width, p.height);
    const std::size_t pieces = fromFile.All().size();
    const std::size_t cutPiece = pieces > IOV_MAX ? IOV_MAX + std::min<std::size_t>(IOV_MAX, pieces - IOV_MAX) / 2
                                                  : pieces / 2;
    std::size_t cut = kOffset + 1; // inside the cut piece, a byte into it
    for (std::size_t i = 0; i < cutPiece; ++i)
        cut += fromFile.All()[i].size();
    const Bytes bytes = Write(cut);
    FileBytes file(path_.string());
    MemoryBytes memory(bytes);
    EXPECT_EQ(file.ReadScattered(kOffset, fromFile.All()), cut - kOffset);
    EXPECT_EQ(memory.ReadScattered(kOffset, fromMemory.All()), cut - kOffset);
    EXPECT_EQ(fromFile.Rows(), fromMemory.Rows());
}

INSTANTIATE_TEST_SUITE_P(FileBytes, ReadScattered,
                         testing::Values(Picture{"Narrow5x3000", 5, 3000}, Picture{"Odd7x1025", 7, 1025},
                                         Picture{"Unpadded4x2000", 4, 2000}),
                         [](const testing::TestParamInfo<Picture>& picture) { return std::string(picture.param.name); });

} // namespace
