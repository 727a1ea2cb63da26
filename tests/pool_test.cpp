// The kernels on several threads: the split of rows, the results against
// the one-thread path, and the number of threads the process may use.
#include "core/pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "imaging/binarize.h"
#include "core/cpus.h"
#include "imaging/otsu.h"
#include "split.h"

namespace {

TBitmap RandomPicture(int width, int height)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    std::mt19937 random(3);
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < 3 * width; ++i)
            bitmap.GetScanline(y)[i] = static_cast<std::uint8_t>(random());
    return bitmap;
}

} // namespace

TEST(ForEachRowRange, CoversEveryRowOnce)
{
    struct Case {
        int height, threads;
        std::uint64_t pixelsPerThread;
    };
    for (const Case c : {Case{0, 4, 0}, Case{1, 4, 0}, Case{3, 4, 0}, Case{17, 16, 0}, Case{1000, 3, 0},
                         Case{1000, 1, 0}, Case{1000, 4, 1u << 30}, Case{1000, 16, 3000}}) {
        const SplitFor split({c.threads, c.pixelsPerThread});
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.height));
        ForEachRowRange(7, c.height, [&](int first, int last) {
            for (int y = first; y < last; ++y)
                ++seen[static_cast<std::size_t>(y)];
        });
        for (int y = 0; y < c.height; ++y)
            ASSERT_EQ(seen[static_cast<std::size_t>(y)], 1) << "row " << y << " of " << c.height << " on "
                                                            << c.threads << " threads";
    }
}

// Both kernels give the very bytes of the one-thread path, on as many
// threads as asked (more than the machine may have) and rows that do not
// share out evenly.
TEST(ForEachRowRange, KernelsGiveTheOneThreadResult)
{
    const TBitmap picture = RandomPicture(301, 997);
    std::vector<std::vector<std::uint8_t>> alone;
    LumaHistogram aloneHistogram{};
    {
        const SplitFor split({1, 0});
        for (const int t : {0, 100, 248})
            alone.push_back(BitmapBytes(*BinarizeBitmap(picture, t)));
        aloneHistogram = HistogramOfLuma(picture);
    }
    EXPECT_EQ(aloneHistogram, HistogramOfLumaReference(picture));
    for (const int threads : {2, 3, 16}) {
        const SplitFor split({threads, 0});
        std::size_t i = 0;
        for (const int t : {0, 100, 248})
            EXPECT_EQ(BitmapBytes(*BinarizeBitmap(picture, t)), alone[i++]) << threads << " threads, threshold " << t;
        EXPECT_EQ(HistogramOfLuma(picture), aloneHistogram) << threads << " threads";
    }
}

// Work asked for from inside a round, by a range, is done on the thread that
// asks, at once: the pool runs one round at a time, and would otherwise wait
// for itself.
TEST(ForEachRowRange, RoundsAskedForInsideARoundAreDoneThere)
{
    const SplitFor split({4, 0});
    std::atomic<int> innerRows{0};
    std::atomic<bool> innerElsewhere{false};
    ForEachRowRange(7, 100, [&](int, int) {
        const auto here = std::this_thread::get_id();
        ForEachRowRange(7, 50, [&](int first, int last) {
            innerRows += last - first;
            if (std::this_thread::get_id() != here)
                innerElsewhere = true;
        });
    });
    EXPECT_EQ(innerRows, 50 * 16);
    EXPECT_FALSE(innerElsewhere);
    // Afterwards the pool shares out work again.
    std::mutex threadsMutex;
    std::set<std::thread::id> threads;
    ForEachRowRange(7, 4000, [&](int, int) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::lock_guard lock(threadsMutex);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_GT(threads.size(), 1u);
}

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a round's work throws: in a piece the calling thread does, in one
// another thread does, or in what the calling thread does between pieces.
enum class Thrower { Caller, Other, Between };

// A round of 64 pieces of a millisecond each on four threads, one of which
// throws as asked; what it saw of the work once it returned.
struct FailedRound {
    std::string caught;    // the message that reached the caller
    int ranAfterReturn;    // pieces under way, or begun, after the return
    int ran;               // pieces that ran to their end
};

FailedRound RunFailingRound(bool pieces, Thrower thrower)
{
    const SplitFor split({4, 0});
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> returned{false}, thrown{false};
    std::atomic<int> ranAfterReturn{0}, ran{0};
    const auto piece = [&] {
        const bool here = std::this_thread::get_id() == caller;
        if (((thrower == Thrower::Caller && here) || (thrower == Thrower::Other && !here)) && !thrown.exchange(true))
            throw Failure(here ? "here" : "elsewhere");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ran += !returned;
        ranAfterReturn += returned;
    };
    const auto between = [&] {
        if (thrower == Thrower::Between && !thrown.exchange(true))
            throw Failure("between");
    };
    FailedRound round{};
    try {
        if (pieces)
            ForEachPiece(1, 1, 64, [&](int) { piece(); }, between);
        else
            ForEachRowRange(7, 64, [&](int, int) { piece(); });
    } catch (const Failure& failure) {
        round.caught = failure.what();
    }
    returned = true;
    // Any work still running would end in this time, into freed memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    round.ranAfterReturn = ranAfterReturn;
    round.ran = ran;
    return round;
}

} // namespace

// An exception from any thread's work ends the round, left pieces unrun,
// and reaches the caller once no thread runs the work any more; the next
// round covers all its rows again.
TEST(ForEachPiece, AnExceptionOnAnyThreadReachesTheCallerAfterTheRound)
{
    struct Case {
        const char* name;
        bool pieces;
        Thrower thrower;
        const char* message;
    };
    for (const Case c : {Case{"rows, calling thread", false, Thrower::Caller, "here"},
                         Case{"rows, another thread", false, Thrower::Other, "elsewhere"},
                         Case{"pieces, calling thread", true, Thrower::Caller, "here"},
                         Case{"pieces, another thread", true, Thrower::Other, "elsewhere"},
                         Case{"pieces, between them", true, Thrower::Between, "between"}}) {
        const FailedRound round = RunFailingRound(c.pieces, c.thrower);
        EXPECT_EQ(round.caught, c.message) << c.name;
        EXPECT_EQ(round.ranAfterReturn, 0) << c.name;
        EXPECT_LT(round.ran, 63) << c.name << ": the pieces after the failure ran all the same";
        const SplitFor split({4, 0});
        std::atomic<int> rows{0};
        ForEachRowRange(7, 1000, [&](int first, int last) { rows += last - first; });
        EXPECT_EQ(rows, 1000) << c.name;
    }
}

TEST(UsableCpus, TheAffinityMaskLimitedByTheQuota)
{
    EXPECT_EQ(UsableCpus(16, std::nullopt), 16);
    EXPECT_EQ(UsableCpus(16, 4.0), 4);
    EXPECT_EQ(UsableCpus(16, 1.5), 2);  // a part of a CPU is worth a thread
    EXPECT_EQ(UsableCpus(16, 0.1), 1);
    EXPECT_EQ(UsableCpus(2, 8.0), 2);
    EXPECT_EQ(UsableCpus(0, std::nullopt), 1);
    EXPECT_GE(UsableCpus(), 1);
}

namespace {

// A /proc/self/cgroup and cgroup files under a folder of its own.
class FakeSystem {
public:
    FakeSystem() : root_(std::filesystem::temp_directory_path() / ("pool_test_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(root_);
    }
    ~FakeSystem() { std::filesystem::remove_all(root_); }
    FakeSystem(const FakeSystem&) = delete;

    void Write(const std::string& path, const std::string& text) const
    {
        const auto file = root_ / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::optional<double> Quota() const { return CgroupCpuQuota(root_ / "proc", root_ / "cgroup"); }

private:
    std::filesystem::path root_;
};

} // namespace

TEST(CgroupCpuQuota, SmallestQuotaOnThePath)
{
    struct Case {
        const char* name;
        std::string cgroupLine;
        std::map<std::string, std::string> files; // under the cgroup root
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"unified, no quota", "0::/user/app", {{"user/app/cpu.max", "max 100000\n"}}, std::nullopt},
        {"unified, one and a half", "0::/user/app", {{"user/app/cpu.max", "150000 100000\n"}}, 1.5},
        {"unified, the parent's is smaller",
         "0::/user/app",
         {{"user/cpu.max", "50000 100000\n"}, {"user/app/cpu.max", "300000 100000\n"}},
         0.5},
        {"unified beside version 1", "0::/app", {{"unified/app/cpu.max", "200000 100000\n"}}, 2.0},
        {"version 1, no quota",
         "4:cpu,cpuacct:/app",
         {{"cpu/app/cpu.cfs_quota_us", "-1\n"}, {"cpu/app/cpu.cfs_period_us", "100000\n"}},
         std::nullopt},
        {"version 1, three",
         "4:cpuacct,cpu:/app",
         {{"cpu/app/cpu.cfs_quota_us", "300000\n"}, {"cpu/app/cpu.cfs_period_us", "100000\n"}},
         3.0},
        {"version 1 of another controller", "5:cpuset:/app", {{"cpu/app/cpu.cfs_quota_us", "100000\n"}},
         std::nullopt},
        {"unreadable", "0::/app", {{"app/cpu.max", "lots\n"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        const FakeSystem system;
        system.Write("proc/self/cgroup", c.cgroupLine + "\n");
        for (const auto& [path, text] : c.files)
            system.Write("cgroup/" + path, text);
        EXPECT_EQ(system.Quota(), c.expected) << c.name;
    }
}
