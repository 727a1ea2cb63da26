// The memory a batch's jobs share: a job that does not fit beside the others
// waits for one to end; one that does not fit alone is refused with the
// window's message; a job that asks again trades its share for the new one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "cli/memoryshare.h"
#include "core/exception.h"

namespace {

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

// 4000 x 10000 pixels: 114 MB, three of them with the headroom 375 MB.
constexpr PictureNeeds kPage{4000, 10000, 0, 0};

TEST(CliMemory, AJobThatDoesNotFitBesideAnotherWaitsForIt)
{
    MemoryShare share([] { return 700 * kMB; });
    std::atomic<bool> second{false};
    auto first = std::make_unique<MemoryShare::Held>(share);
    first->Ask("a.png", kPage);
    std::thread waiting([&] {
        MemoryShare::Held held(share);
        held.Ask("b.png", kPage);
        second = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second) << "both took 375 MB of 700";
    first.reset();
    waiting.join();
    EXPECT_TRUE(second);
}

TEST(CliMemory, TwoThatFitRunTogether)
{
    MemoryShare share([] { return 800 * kMB; });
    MemoryShare::Held a(share), b(share);
    a.Ask("a.png", kPage);
    b.Ask("b.png", kPage); // would block for good if it did not fit
}

TEST(CliMemory, AJobTooBigAloneIsRefusedAsTheWindowRefusesIt)
{
    MemoryShare share([] { return 300 * kMB; });
    MemoryShare::Held held(share);
    try {
        held.Ask("big.png", kPage);
        ADD_FAILURE() << "taken";
    } catch (const Exception& refusal) {
        EXPECT_EQ(std::string(refusal.what()),
                  "big.png: the picture is 4000 x 10000 pixels and needs 375 MB of memory to show and binarize; "
                  "300 MB is available");
    }
    MemoryShare::Held small(share);
    small.Ask("small.png", {100, 100, 0, 0}); // nothing was kept of the refusal
}

TEST(CliMemory, AJobAskingAgainTradesItsShare)
{
    MemoryShare share([] { return 500 * kMB; });
    auto held = std::make_unique<MemoryShare::Held>(share);
    held->Ask("a.png", {0, 0, 300 * kMB, 0}); // its file's bytes first: 332 MB
    held->Ask("a.png", kPage);                // then the picture: 375 MB in place of them
    std::atomic<bool> taken{false};
    std::thread other([&] {
        MemoryShare::Held small(share);
        small.Ask("b.png", {1000, 1000, 0, 0}); // 41 MB: beside 375, not beside 332 and 375
        taken = true;
    });
    for (int i = 0; i < 500 && !taken; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(taken);
    held.reset();
    other.join();
}

} // namespace
