// WriteFileWhole: a new file, an existing one replaced with its permissions
// kept, and failures (a write cut short by the file size limit, a target that
// is a folder, a folder that is not there) that leave the target as it was,
// no temporary file beside it, and a message naming the file; and a write
// abandoned halfway, as when a signal ends the process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/exception.h"
#include "core/wholefile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class WholeFile : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(testing::TempDir()) / ("wholefile_test_" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Path(const char* name) const { return (folder_ / name).string(); }

    static Bytes Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // The names in the folder: a temporary file left behind would show here.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static void ExpectFailureNaming(const std::string& path, const Bytes& bytes, const char* reason)
    {
        try {
            WriteFileWhole(path, bytes);
            ADD_FAILURE() << "no failure writing " << path;
        } catch (const Exception& failure) {
            EXPECT_EQ(std::string(failure.what()), path + ": the file cannot be written: " + reason);
        }
    }

    fs::path folder_;
};

TEST_F(WholeFile, WritesANewFileWithTheUmasksPermissions)
{
    const mode_t mask = umask(027);
    WriteFileWhole(Path("new.png"), Bytes{1, 2, 3});
    umask(mask);
    EXPECT_EQ(Contents(Path("new.png")), (Bytes{1, 2, 3}));
    struct stat status{};
    ASSERT_EQ(stat(Path("new.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"new.png"});
}

TEST_F(WholeFile, ReplacesAnExistingFileAndKeepsItsPermissions)
{
    WriteFileWhole(Path("out.png"), Bytes(1000, 7));
    ASSERT_EQ(chmod(Path("out.png").c_str(), 0604), 0);
    WriteFileWhole(Path("out.png"), Bytes{9});
    EXPECT_EQ(Contents(Path("out.png")), Bytes{9});
    struct stat status{};
    ASSERT_EQ(stat(Path("out.png").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0604u);
    EXPECT_EQ(Names(), std::vector<std::string>{"out.png"});
}

// The file size limit cuts the write short halfway: the old file stays whole.
TEST_F(WholeFile, AWriteCutShortLeavesTheOldFile)
{
    WriteFileWhole(Path("out.png"), Bytes{5, 5});
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit limit{}, was{};
    getrlimit(RLIMIT_FSIZE, &was);
    limit = was;
    limit.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    ExpectFailureNaming(Path("out.png"), Bytes(8192, 1), "File too large");
    setrlimit(RLIMIT_FSIZE, &was);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(Contents(Path("out.png")), (Bytes{5, 5}));
    EXPECT_EQ(Names(), std::vector<std::string>{"out.png"});
}

TEST_F(WholeFile, AFolderInTheWayIsLeftAsItWas)
{
    fs::create_directory(Path("taken.png"));
    ExpectFailureNaming(Path("taken.png"), Bytes{1}, "Is a directory");
    EXPECT_TRUE(fs::is_directory(Path("taken.png")));
    EXPECT_EQ(Names(), std::vector<std::string>{"taken.png"});
}

TEST_F(WholeFile, AMissingFolderIsNamed)
{
    ExpectFailureNaming(Path("absent/out.png"), Bytes{1}, "No such file or directory");
    EXPECT_TRUE(Names().empty());
}

// As a signal's end does it: a write under way on another thread is
// abandoned once its temporary file is there, and the process ends at once;
// status 1 if the write was over before it was seen.
[[noreturn]] void AbandonOnceUnderWay(const fs::path& folder, const std::string& target)
{
    std::atomic<bool> over{false};
    std::thread([target, &over] {
        WriteFileWhole(target, Bytes(std::size_t{128} << 20, 3));
        over = true;
    }).detach();
    while (!over)
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.path().filename().string().starts_with(".out.png.")) {
                AbandonWritesUnderWay();
                _exit(0);
            }
    _exit(1);
}

TEST_F(WholeFile, AnAbandonedWriteLeavesNoTemporaryFileAndTheOldFile)
{
    WriteFileWhole(Path("out.png"), Bytes{4, 2});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        AbandonOnceUnderWay(folder_, Path("out.png"));
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Contents(Path("out.png")), (Bytes{4, 2}));
    EXPECT_EQ(Names(), std::vector<std::string>{"out.png"});
}

} // namespace
