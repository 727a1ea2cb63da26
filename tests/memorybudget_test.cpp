// The memory a picture may take: the least room the system's figures leave,
// what a picture needs, the message that refuses it, and the figures read
// from /proc and the cgroup file systems.
#include "core/memorybudget.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/exception.h"
#include "core/sizetext.h"

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20, kGiB = std::uint64_t{1} << 30;

TEST(MemoryBudget, TheLeastRoomCounts)
{
    struct Case {
        const char* what;
        MemoryFigures figures;
        std::uint64_t available;
    };
    const std::vector<Case> cases = {
        {"nothing known", {}, UINT64_MAX},
        {"MemAvailable alone", {8 * kGiB, std::nullopt, 0, {}}, 8 * kGiB},
        {"address space less what is mapped", {8 * kGiB, 3 * kGiB, kGiB, {}}, 2 * kGiB},
        {"more mapped than the limit", {8 * kGiB, kGiB, 2 * kGiB, {}}, 0},
        {"an unlimited address space", {8 * kGiB, std::nullopt, 100 * kGiB, {}}, 8 * kGiB},
        {"a cgroup's limit less its use", {8 * kGiB, std::nullopt, 0, {{4 * kGiB, 3 * kGiB}}}, kGiB},
        {"the tightest of nested cgroups", {8 * kGiB, 6 * kGiB, kGiB, {{4 * kGiB, kGiB}, {2 * kGiB, 512 * kMiB}}},
         1536 * kMiB},
        {"a cgroup above its limit", {8 * kGiB, std::nullopt, 0, {{kGiB, 2 * kGiB}}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AvailableMemory(c.figures), c.available) << c.what;
}

// Three bitmaps, or while it decodes one bitmap, the file bytes held and the
// decoder's own memory; the window's headroom on top of either.
TEST(MemoryBudget, APictureNeedsThreeBitmapsOrWhatItsDecodingHolds)
{
    struct Case {
        PictureNeeds needs;
        std::uint64_t bytes; // without the headroom
    };
    const std::vector<Case> cases = {
        {{16384, 16384, 0, 0}, 3 * std::uint64_t{3} * 16384 * 16384},
        {{5, 2, 0, 0}, 3 * 16 * 2},           // rows padded to 4 bytes
        {{5, 2, 1000, 0}, 16 * 2 + 1000},     // a compressed file larger than two bitmaps
        {{5, 2, 0, 1000}, 16 * 2 + 1000},     // a decoder's work larger than two bitmaps
        {{5, 2, 600, 400}, 16 * 2 + 600 + 400}, // both held at once
        {{5, 2, 20, 20}, 3 * 16 * 2},         // both less than two bitmaps
        {{0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PictureMemory(c.needs), c.bytes + kWindowHeadroom)
            << c.needs.width << " x " << c.needs.height << ", " << c.needs.fileBytesHeld << " held, "
            << c.needs.decoderBytes << " for the decoder";
}

TEST(MemoryBudget, RefusalNamesTheFileThePictureAndBothSizes)
{
    struct Case {
        PictureNeeds needs;
        std::uint64_t available;
        const char* message; // null: the picture fits
    };
    const std::vector<Case> cases = {
        {{16384, 16384, 0}, 1100 * kMiB,
         "x.bmp: the picture is 16384 x 16384 pixels and needs 2.3 GB of memory to show and binarize; 1.1 GB is "
         "available"},
        {{6000, 4000, 0}, 100 * kMiB,
         "x.bmp: the picture is 6000 x 4000 pixels and needs 238 MB of memory to show and binarize; 100 MB is "
         "available"},
        {{100, 100, 0}, 0,
         "x.bmp: the picture is 100 x 100 pixels and needs 32 MB of memory to show and binarize; 0 kB is available"},
        {{16384, 16384, 0}, 3 * std::uint64_t{3} * 16384 * 16384 + kWindowHeadroom, nullptr}, // exactly enough
        {{6000, 4000, 0}, UINT64_MAX, nullptr},
    };
    for (const Case& c : cases) {
        std::string error = "(fits)";
        try {
            CheckPictureMemory("x.bmp", c.needs, c.available);
        } catch (const Exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.message ? c.message : "(fits)");
    }
}

// A /proc and a cgroup file system of files written by the test.
class MemoryFiguresFiles : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = std::filesystem::path(testing::TempDir()) /
                ("memorybudget_test_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(root_ / "proc" / "self");
        Write("proc/meminfo", "MemTotal:       32000000 kB\nMemFree:         1000000 kB\n"
                              "MemAvailable:    2000000 kB\nBuffers:          10000 kB\n");
        Write("proc/self/status", "Name:\tbinarizer\nVmPeak:\t  300000 kB\nVmSize:\t  250000 kB\n");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void Write(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }

    MemoryFigures Read() const { return ReadMemoryFigures(root_ / "proc", root_ / "cgroup"); }

    std::filesystem::path root_;
};

TEST_F(MemoryFiguresFiles, ReadsMeminfoAndTheMappedSize)
{
    const MemoryFigures figures = Read();
    EXPECT_EQ(figures.memAvailable, std::uint64_t{2000000} * 1024);
    EXPECT_EQ(figures.addressSpaceUsed, std::uint64_t{250000} * 1024);
    EXPECT_TRUE(figures.cgroups.empty());
}

// Each cgroup from the process's own up to the root that sets a limit;
// "max" sets none.
TEST_F(MemoryFiguresFiles, ReadsTheUnifiedCgroupAndThoseAboveIt)
{
    Write("proc/self/cgroup", "0::/user.slice/app.scope\n");
    Write("cgroup/user.slice/memory.max", "max\n");
    Write("cgroup/user.slice/memory.current", "900\n");
    Write("cgroup/user.slice/app.scope/memory.max", "5000\n");
    Write("cgroup/user.slice/app.scope/memory.current", "1000\n");
    const MemoryFigures figures = Read();
    ASSERT_EQ(figures.cgroups.size(), 1u);
    EXPECT_EQ(figures.cgroups[0].limit, 5000u);
    EXPECT_EQ(figures.cgroups[0].used, 1000u);
}

TEST_F(MemoryFiguresFiles, ReadsAVersion1MemoryController)
{
    Write("proc/self/cgroup", "5:cpu,cpuacct:/\n4:memory:/jobs/a\n0::/\n");
    Write("cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
    Write("cgroup/memory/memory.usage_in_bytes", "7000\n");
    Write("cgroup/memory/jobs/a/memory.limit_in_bytes", "3000\n");
    Write("cgroup/memory/jobs/a/memory.usage_in_bytes", "2000\n");
    const MemoryFigures figures = Read();
    ASSERT_EQ(figures.cgroups.size(), 2u);
    EXPECT_EQ(AvailableMemory(figures), 1000u);
}

} // namespace

// Every size a message gives is written one way: base 2, rounded half up, a
// unit changing where the one below would reach 1024.
TEST(SizeText, RoundsHalfUpInUnitsOfBaseTwo)
{
    const std::vector<std::pair<std::uint64_t, std::string>> cases = {
        {0, "0 kB"},
        {511, "0 kB"},
        {512, "1 kB"},
        {88 * 1024 + 511, "88 kB"},
        {kMiB - 513, "1023 kB"},
        {kMiB - 512, "1 MB"},
        {768 * kMiB, "768 MB"},
        {768 * kMiB + kMiB / 2, "769 MB"},
        {kGiB - kMiB / 2 - 1, "1023 MB"},
        {kGiB - kMiB / 2, "1.0 GB"},
        {kGiB / 10 * 23, "2.3 GB"},
        {kGiB * 9 / 4, "2.3 GB"}, // 2.25 rounds up
        {3072 * kGiB, "3072.0 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), text) << bytes << " bytes";
}
