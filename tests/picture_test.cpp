// TPicture: loading a file whole or not at all, its messages, Assign and Empty.
#include "core/picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include "bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"

using namespace bmptest;

namespace {

class Picture : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("picture_test_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::filesystem::path dir_;
};

// A width x height 24-bit file, every pixel the colour c.
Bytes Solid(int width, int height, Rgb c)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    std::vector<std::vector<std::uint32_t>> rows(height, std::vector<std::uint32_t>(
                                                            width, c.b | c.g << 8 | std::uint32_t{c.r} << 16));
    f.pixels = PackRows(rows, 24);
    return WriteBmp(f);
}

std::string LoadError(TPicture& picture, const std::string& path)
{
    try {
        picture.LoadFromFile(path.c_str());
    } catch (const Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

} // namespace

TEST_F(Picture, StartsEmpty)
{
    TPicture picture(ReadBmp);
    EXPECT_TRUE(picture.Empty());
    EXPECT_TRUE(picture.GetBitmap().Empty());
}

TEST_F(Picture, LoadsAFileAndTellsOfTheChange)
{
    TPicture picture(ReadBmp);
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.LoadFromFile(Write("a.bmp", Solid(5, 3, {1, 2, 3})).c_str());
    EXPECT_EQ(changes, 1);
    ASSERT_FALSE(picture.Empty());
    EXPECT_EQ(picture.GetBitmap().GetWidth(), 5);
    EXPECT_EQ(picture.GetBitmap().GetHeight(), 3);
    EXPECT_EQ(PixelAt(picture.GetBitmap(), 4, 2), (Rgb{1, 2, 3}));
}

TEST_F(Picture, FailedLoadKeepsThePreviousPicture)
{
    TPicture picture(ReadBmp);
    int changes = 0;
    picture.LoadFromFile(Write("good.bmp", Solid(4, 2, {9, 8, 7})).c_str());
    picture.OnChange = [&] { ++changes; };
    Bytes cut = Solid(100, 100, {200, 200, 200});
    cut.resize(54 + 15000);
    const std::string path = Write("cut.bmp", cut);
    EXPECT_EQ(LoadError(picture, path), path + ": the file is damaged: its pixel data ends at byte 15000 of 30000");
    const std::string missing = (dir_ / "missing.bmp").string();
    EXPECT_NE(LoadError(picture, missing).find("cannot be opened"), std::string::npos);
    EXPECT_NE(LoadError(picture, Write("text.bmp", Bytes{'h', 'i', '\n'})).find("not a BMP file"), std::string::npos);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(picture.GetBitmap().GetWidth(), 4);
    ASSERT_EQ(picture.GetBitmap().GetHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(picture.GetBitmap(), x, y), (Rgb{9, 8, 7}));
}

TEST_F(Picture, FailedFirstLoadLeavesItEmpty)
{
    TPicture picture(ReadBmp);
    const std::string path = Write("empty.bmp", {});
    EXPECT_EQ(LoadError(picture, path), path + ": not a BMP file: it is empty");
    EXPECT_TRUE(picture.Empty());
}

TEST_F(Picture, MissingFileGivesTheSystemsReason)
{
    TPicture picture(ReadBmp);
    const std::string path = (dir_ / "no such file.bmp").string();
    EXPECT_EQ(LoadError(picture, path), path + ": cannot be opened: No such file or directory");
    const std::string inMissingDir = (dir_ / "nowhere" / "x.bmp").string();
    EXPECT_EQ(LoadError(picture, inMissingDir), inMissingDir + ": cannot be opened: No such file or directory");
}

TEST_F(Picture, DirectoryCannotBeOpened)
{
    TPicture picture(ReadBmp);
    EXPECT_EQ(LoadError(picture, dir_.string()), dir_.string() + ": cannot be opened: Is a directory");
}

// Opening a pipe would wait for a writer and reading a device might never
// end: both are refused at once, before anything is read.
TEST_F(Picture, PipesAndDevicesAreRefusedAtOnce)
{
    const std::string fifo = (dir_ / "fifo.bmp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        TPicture picture(ReadBmp);
        EXPECT_EQ(LoadError(picture, path), path + ": cannot be opened: it is not a regular file");
    }
}

TEST_F(Picture, AssignTakesACopy)
{
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    bitmap.GetScanline(0)[0] = 77;
    TPicture picture(ReadBmp);
    int changes = 0;
    picture.OnChange = [&] { ++changes; };
    picture.Assign(bitmap);
    EXPECT_EQ(changes, 1);
    bitmap.GetScanline(0)[0] = 1;
    EXPECT_EQ(picture.GetBitmap().GetScanline(0)[0], 77);
    picture.Assign(TBitmap());
    EXPECT_TRUE(picture.Empty());
}

TEST_F(Picture, FileLargerThanAnyPictureIsRefusedUnread)
{
    const std::string path = (dir_ / "huge.bmp").string();
    std::ofstream(path, std::ios::binary) << "BM";
    std::filesystem::resize_file(path, (std::uint64_t{1} << 31) + 1); // sparse: takes no room
    TPicture picture(ReadBmp);
    EXPECT_EQ(LoadError(picture, path),
              path + ": the file is too large: 2147483649 bytes, more than the 2147483648 bytes a picture file may have");
}
