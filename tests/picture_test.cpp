// TPicture: loading a file whole or not at all, its messages, Assign and
// Empty; reading a file that changes while it is read; the memory budget.
#include "core/picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include <sys/resource.h>
#include <sys/stat.h>

#include "formats/bmp/bmp.h"
#include "bmp_writer.h"
#include "child.h"
#include "core/exception.h"
#include "core/filebytes.h"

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

// A 5 x 3 picture of 8-bit palette indices: index x + y, colour (10 * index, 0, 255).
Bytes Indexed(std::uint32_t compression)
{
    BmpFields f;
    f.width = 5;
    f.height = 3;
    f.bitsPerPixel = 8;
    f.compression = compression;
    for (int i = 0; i < 8; ++i)
        f.palette.push_back({static_cast<std::uint8_t>(10 * i), 0, 255});
    if (compression == 0) {
        f.pixels = PackRows({{2, 3, 4, 5, 6}, {1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}}, 8); // bottom row first
    } else { // RLE8: the same rows as literal runs padded to even lengths, each row's end, the picture's end
        f.pixels = {0, 5, 2, 3, 4, 5, 6, 0, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 0, 5, 0, 1, 2, 3, 4, 0, 0, 1};
    }
    return WriteBmp(f);
}

bool IsIndexedPicture(const TBitmap& bitmap)
{
    std::vector<std::vector<Rgb>> rows(3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            rows[y].push_back({static_cast<std::uint8_t>(10 * (x + y)), 0, 255});
    return RowsAre(bitmap, rows);
}

std::string ReadError(const std::function<void()>& read)
{
    try {
        read();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(loaded)";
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
    EXPECT_EQ(LoadError(picture, path), path + ": the file is damaged: it ends at byte 15054, but its pixel data would end at byte 30054");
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
    EXPECT_EQ(LoadError(picture, path), path + ": the file cannot be opened: No such file or directory");
    const std::string inMissingDir = (dir_ / "nowhere" / "x.bmp").string();
    EXPECT_EQ(LoadError(picture, inMissingDir),
              inMissingDir + ": the file cannot be opened: No such file or directory");
}

TEST_F(Picture, DirectoryCannotBeOpened)
{
    TPicture picture(ReadBmp);
    EXPECT_EQ(LoadError(picture, dir_.string()), dir_.string() + ": the file cannot be opened: Is a directory");
}

// Opening a pipe would wait for a writer and reading a device might never
// end: both are refused at once, before anything is read.
TEST_F(Picture, PipesAndDevicesAreRefusedAtOnce)
{
    const std::string fifo = (dir_ / "fifo.bmp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        TPicture picture(ReadBmp);
        EXPECT_EQ(LoadError(picture, path), path + ": the file cannot be opened: it is not a regular file");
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

// A file changes after its headers are read and before its pixels are: the
// check the reader asks in between cuts it short or makes it longer.
struct ChangedFile {
    const char* name;
    Bytes file;
    std::uint64_t cutTo;  // its size after the change
    const char* message;  // after "<path>: "; empty: the whole picture loads
};

// Named in ctest's list rather than dumped as bytes.
void PrintTo(const ChangedFile& c, std::ostream* os)
{
    *os << c.name;
}

class FileChangedWhileRead : public Picture, public testing::WithParamInterface<ChangedFile> {};

TEST_P(FileChangedWhileRead, GivesACleanErrorOrTheWholePicture)
{
    const ChangedFile& c = GetParam();
    const std::string path = Write("changing.bmp", c.file);
    FileBytes source(path);
    const PictureCheck change = [&](const PictureNeeds&) { std::filesystem::resize_file(path, c.cutTo); };
    std::optional<TBitmap> bitmap;
    const std::string error = ReadError([&] { bitmap = ReadBmp(source, path, change); });
    if (*c.message == '\0') {
        ASSERT_EQ(error, "(loaded)");
        EXPECT_TRUE(c.file[28] == 24 ? PixelAt(*bitmap, 4, 2) == (Rgb{1, 2, 3}) : IsIndexedPicture(*bitmap));
    } else {
        EXPECT_EQ(error, path + ": " + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileChangedWhileRead,
    testing::Values(
        // 24-bit rows go straight into the bitmap; 5 pixels take 15 bytes and a byte of padding.
        ChangedFile{"Rows24Cut", Solid(5, 3, {1, 2, 3}), 54 + 20,
                    "the file is damaged: it was cut short while it was read: its pixel data ends at byte 20 of 47"},
        ChangedFile{"Rows24Emptied", Solid(5, 3, {1, 2, 3}), 0,
                    "the file is damaged: it was cut short while it was read: its pixel data ends at byte 0 of 47"},
        ChangedFile{"Rows8Cut", Indexed(0), 54 + 32 + 9,
                    "the file is damaged: it was cut short while it was read: its pixel data ends at byte 9 of 21"},
        ChangedFile{"Rle8Cut", Indexed(1), 54 + 32 + 9,
                    "the file is damaged: it was cut short while it was read: it ends at byte 95 of 116"},
        ChangedFile{"Rows24Grown", Solid(5, 3, {1, 2, 3}), 1000, ""},
        ChangedFile{"Rows8Grown", Indexed(0), 1000, ""}, ChangedFile{"Rle8Grown", Indexed(1), 1000, ""}),
    [](const testing::TestParamInfo<ChangedFile>& p) { return std::string(p.param.name); });

namespace {

// Bytes whose reads come up short from byte cut on, as a file's do that
// shrank after it was opened; and that tells how far it was read.
class ShrinkingSource final : public ByteSource {
public:
    ShrinkingSource(Bytes bytes, std::uint64_t cut) : bytes_(std::move(bytes)), cut_(cut) {}

    std::uint64_t Size() const override { return bytes_.size(); }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override
    {
        const std::uint64_t end = std::min<std::uint64_t>(offset + buffer.size(), std::min(cut_, Size()));
        const std::size_t n = offset < end ? end - offset : 0;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
        readTo = std::max(readTo, offset + n);
        return n;
    }

    std::uint64_t readTo = 0;

private:
    Bytes bytes_;
    std::uint64_t cut_;
};

} // namespace

TEST(ByteSource, ReadsThatComeUpShortAreCleanErrors)
{
    struct Case {
        Bytes file;
        std::uint64_t cut;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Solid(5, 3, {1, 2, 3}), 20, "s.bmp: the file is damaged: it was cut short while it was read: it ends at byte 20 of 102"},
        // Past the headers: 30 rows of 120 bytes.
        {Solid(40, 30, {1, 2, 3}), 54 + 2000,
         "s.bmp: the file is damaged: it was cut short while it was read: its pixel data ends at byte 2000 of 3600"},
    };
    for (const Case& c : cases) {
        ShrinkingSource source(c.file, c.cut);
        EXPECT_EQ(ReadError([&] { ReadBmp(source, "s.bmp", {}); }), c.message);
    }
}

// The check sees the picture's size and the file bytes the reader will hold,
// and refusing the picture there costs no read of its pixels.
TEST(ByteSource, TheCheckComesBeforeThePixelsAreRead)
{
    struct Case {
        Bytes file;
        PictureNeeds needs;
    };
    const Bytes rle = Indexed(1);
    const std::vector<Case> cases = {
        {Solid(400, 300, {1, 2, 3}), {400, 300, 0}},
        {Indexed(0), {5, 3, 0}},
        {rle, {5, 3, rle.size()}}, // RLE data is read whole
    };
    for (const Case& c : cases) {
        ShrinkingSource source(c.file, c.file.size());
        std::optional<PictureNeeds> seen;
        const PictureCheck refuse = [&](const PictureNeeds& needs) {
            seen = needs;
            throw Exception("refused");
        };
        EXPECT_EQ(ReadError([&] { ReadBmp(source, "c.bmp", refuse); }), "refused");
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->width, c.needs.width);
        EXPECT_EQ(seen->height, c.needs.height);
        EXPECT_EQ(seen->fileBytesHeld, c.needs.fileBytesHeld);
        EXPECT_LE(source.readTo, std::min<std::uint64_t>(c.file.size(), 2048)) << "of " << c.file.size() << " bytes";
    }
}

// With the address space of the process held down to a little more than it
// maps, a 16384 x 16384 picture is refused before its pixels are taken, and
// the picture loaded before stays. The limit is set in a child process, so
// that it cannot starve the rest of the tests.
TEST_F(Picture, PictureTooLargeForTheMemoryIsRefused)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, so a limit on address space cannot be tested";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, so a limit on address space cannot be tested";
#endif
#endif
    const std::string small = Write("small.bmp", Solid(4, 2, {9, 8, 7}));
    BmpFields f;
    f.width = 16384;
    f.height = 16384;
    const std::string large = Write("large.bmp", WriteBmp(f));
    std::filesystem::resize_file(large, 54 + std::uint64_t{3} * 16384 * 16384); // sparse: takes no room

    std::string report;
    ASSERT_NO_FATAL_FAILURE(RunInChild(
        [&] {
            TPicture picture(ReadBmp);
            picture.LoadFromFile(small.c_str());
            const std::uint64_t mapped = ReadMemoryFigures().addressSpaceUsed;
            const rlimit limit{mapped + (std::uint64_t{256} << 20), RLIM_INFINITY};
            std::string said = ::setrlimit(RLIMIT_AS, &limit) == 0 ? LoadError(picture, large) : "setrlimit failed";
            const bool kept =
                picture.GetBitmap().GetWidth() == 4 && PixelAt(picture.GetBitmap(), 3, 1) == (Rgb{9, 8, 7});
            said += kept ? "\nkept" : "\nlost";
            return said;
        },
        report));
    const std::string start = large + ": the picture is 16384 x 16384 pixels and needs 2.3 GB of memory to show and "
                                      "binarize; ";
    EXPECT_EQ(report.substr(0, start.size()), start) << report;
    EXPECT_TRUE(report.ends_with(" MB is available\nkept")) << report;
}
