// Pixel memory: which released blocks are kept, what a failed allocation
// gives back, and that every failure to get memory for a picture reaches the
// caller as an Exception with a sentence. Needs an allocator that can be told
// to fail, so this file replaces the global operator new for its own binary.
#include "core/pixelmemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/bitmap.h"
#include "core/exception.h"
#include "imaging/binarize.h"
#include "split.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#endif

namespace {

// Allocations of at least this many bytes fail; so do the next g_failNext of any size.
std::size_t g_failFrom = SIZE_MAX;
int g_failNext = 0;

bool Fails(std::size_t bytes)
{
    if (g_failNext > 0) {
        --g_failNext;
        return true;
    }
    return bytes >= g_failFrom;
}

// Makes allocations fail while it lives.
class FailingAllocations {
public:
    static FailingAllocations OfAtLeast(std::size_t bytes) { return FailingAllocations(bytes, 0); }
    static FailingAllocations Next(int count) { return FailingAllocations(SIZE_MAX, count); }
    ~FailingAllocations()
    {
        g_failFrom = SIZE_MAX;
        g_failNext = 0;
    }
    FailingAllocations(const FailingAllocations&) = delete;

private:
    FailingAllocations(std::size_t from, int next)
    {
        g_failFrom = from;
        g_failNext = next;
    }
};

} // namespace

// Out of line like the deletes below, for the same reason.
[[gnu::noinline]] void* operator new(std::size_t bytes)
{
    if (!Fails(bytes))
        if (void* data = std::malloc(bytes == 0 ? 1 : bytes))
            return data;
    throw std::bad_alloc();
}

[[gnu::noinline]] void* operator new(std::size_t bytes, std::align_val_t align)
{
    const auto alignment = static_cast<std::size_t>(align);
    if (!Fails(bytes))
        if (void* data = std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment))
            return data;
    throw std::bad_alloc();
}

// Replaced too: the sanitizer's own array new would not come here.
[[gnu::noinline]] void* operator new[](std::size_t bytes)
{
    return ::operator new(bytes);
}

// Kept out of line: inlined where a new expression is seen, GCC takes the
// free for a mismatch with that new.
[[gnu::noinline]] void operator delete(void* data) noexcept
{
    std::free(data);
}

[[gnu::noinline]] void operator delete(void* data, std::size_t) noexcept
{
    std::free(data);
}

[[gnu::noinline]] void operator delete[](void* data) noexcept
{
    std::free(data);
}

[[gnu::noinline]] void operator delete[](void* data, std::size_t) noexcept
{
    std::free(data);
}

[[gnu::noinline]] void operator delete(void* data, std::align_val_t) noexcept
{
    std::free(data);
}

[[gnu::noinline]] void operator delete(void* data, std::size_t, std::align_val_t) noexcept
{
    std::free(data);
}

namespace {

constexpr std::size_t kKiB = 1024, kMiB = 1024 * kKiB;
constexpr std::size_t kInUse = kMiB; // big enough for its blocks to be kept

// A request of a size never kept gives back every kept block.
void GiveBackKeptBlocks()
{
    AllocatePixels(1);
}

// Starts every test with nothing kept.
class PixelMemory : public testing::Test {
protected:
    void SetUp() override
    {
        GiveBackKeptBlocks();
        ASSERT_EQ(KeptPixelBytes(), 0u);
    }
};

TEST_F(PixelMemory, KeepsAtMostTwoReleasedBlocksOfTheSizeInUse)
{
    {
        auto a = AllocatePixels(kInUse), b = AllocatePixels(kInUse), c = AllocatePixels(kInUse);
    }
    EXPECT_EQ(KeptPixelBytes(), 2 * kInUse);
    auto again = AllocatePixels(kInUse);
    EXPECT_EQ(KeptPixelBytes(), kInUse);
}

// From a big picture to another: one too small to be kept, one kept in
// blocks of its own size, one on huge pages.
class PixelMemorySizeChange : public PixelMemory, public testing::WithParamInterface<std::size_t> {};

TEST_P(PixelMemorySizeChange, GivesBackTheBlocksOfTheSizeNoLongerInUse)
{
    const std::size_t other = GetParam();
    auto shown = AllocatePixels(kInUse);
    {
        auto a = AllocatePixels(kInUse), b = AllocatePixels(kInUse);
    }
    ASSERT_EQ(KeptPixelBytes(), 2 * kInUse);

    auto next = AllocatePixels(other);
    EXPECT_EQ(KeptPixelBytes(), 0u) << "kept blocks of the old size";
    shown.reset();
    EXPECT_EQ(KeptPixelBytes(), 0u) << "kept the released block of the old size";
    next.reset();
    EXPECT_EQ(KeptPixelBytes(), other >= 256 * kKiB ? other : 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PixelMemorySizeChange, testing::Values(4, 300 * kKiB, 3 * kMiB));

// After a load, the blocks of its next two results wait, faulted in, among
// the kept ones, and go back as kept blocks do.
TEST_F(PixelMemory, PreparedBlocksAreKeptForTheNextTwoResults)
{
    constexpr std::size_t kPicture = 3 * kMiB;
    PreparePixels(kPicture);
    WaitForPreparedPixels();
    EXPECT_EQ(KeptPixelBytes(), 2 * kPicture);
    {
        auto first = AllocatePixels(kPicture), second = AllocatePixels(kPicture);
        EXPECT_EQ(KeptPixelBytes(), 0u);
    }
    const auto other = AllocatePixels(kInUse); // a picture of another size
    EXPECT_EQ(KeptPixelBytes(), 0u);

    PreparePixels(4); // too small to be kept
    WaitForPreparedPixels();
    EXPECT_EQ(KeptPixelBytes(), 0u);
}

// A new big block is handed out with every page already mapped, faulted in
// on the kernels' threads, so that a reader that writes its bitmap on one
// thread does not wait for the faults one by one.
TEST_F(PixelMemory, AFreshBigBlockComesWithItsPagesMapped)
{
    constexpr std::size_t kPicture = 24 * kMiB + 5000; // not the size of a whole page
    const SplitFor split(4);
    const auto block = AllocatePixels(kPicture);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(block.get());
    ASSERT_EQ(at % page, 0u) << "a big block starts on a page";
    std::vector<unsigned char> mapped((kPicture + page - 1) / page);
    ASSERT_EQ(::mincore(block.get(), kPicture, mapped.data()), 0);
    EXPECT_EQ(std::count_if(mapped.begin(), mapped.end(), [](unsigned char m) { return (m & 1) == 0; }), 0)
        << "pages not mapped, of " << mapped.size();
}

// Fresh blocks and kept ones, small and big, with every byte the fill.
TEST_F(PixelMemory, AFillSetsEveryByteOfEachBlockHandedOut)
{
    for (const std::size_t bytes : {std::size_t{5}, 300 * kKiB, 3 * kMiB}) {
        for (const std::uint8_t fill : {0x00, 0xA5}) {
            AllocatePixels(bytes); // released at once: kept if big
            SetFreshPixelFill(fill);
            const auto kept = AllocatePixels(bytes), fresh = AllocatePixels(bytes);
            SetFreshPixelFill(std::nullopt);
            for (const auto& block : {kept, fresh})
                ASSERT_EQ(std::count(block.get(), block.get() + bytes, fill), static_cast<std::ptrdiff_t>(bytes))
                    << bytes << " bytes, fill " << int{fill};
        }
    }
}

TEST_F(PixelMemory, AFailedAllocationIsTriedOnceMoreAfterGivingBackEveryKeptBlock)
{
    {
        auto a = AllocatePixels(kInUse), b = AllocatePixels(kInUse);
    }
    ASSERT_EQ(KeptPixelBytes(), 2 * kInUse);
    std::shared_ptr<std::uint8_t[]> block;
    {
        // The block comes from those kept, so the one allocation is its owner's.
        const auto failing = FailingAllocations::Next(1);
        block = AllocatePixels(kInUse);
    }
    EXPECT_EQ(KeptPixelBytes(), 0u);
    std::memset(block.get(), 0x5A, kInUse); // every byte of it ours
    EXPECT_EQ(block[kInUse - 1], 0x5A);

    const auto failing = FailingAllocations::Next(2);
    EXPECT_THROW(AllocatePixels(3 * kMiB), std::bad_alloc);
}

// A batch's policy: blocks of any size are kept, up to a count, and a
// request takes the smallest that holds it.
class BatchPixelMemory : public PixelMemory {
protected:
    void TearDown() override { KeepPixelBlocksOfAnySize(0); }
};

TEST_F(BatchPixelMemory, KeepsBlocksOfAnySizeAndHandsOutTheSmallestThatHoldsTheRequest)
{
    KeepPixelBlocksOfAnySize(3);
    std::uint8_t* middle = nullptr;
    {
        auto small = AllocatePixels(kInUse), big = AllocatePixels(4 * kInUse), mid = AllocatePixels(2 * kInUse);
        middle = mid.get();
    }
    EXPECT_EQ(KeptPixelBytes(), 7 * kInUse);

    auto fitting = AllocatePixels(2 * kInUse - 1000);
    EXPECT_EQ(fitting.get(), middle) << "not the smallest kept block that holds it";
    EXPECT_EQ(KeptPixelBytes(), 5 * kInUse);
    auto tiny = AllocatePixels(4); // left to the allocator, and gives nothing back
    EXPECT_EQ(KeptPixelBytes(), 5 * kInUse);
    auto larger = AllocatePixels(8 * kInUse); // none holds it: a block of its own, in the largest's place
    EXPECT_EQ(KeptPixelBytes(), kInUse);
}

TEST_F(BatchPixelMemory, LetsTheSmallestGoWhenOverTheCountAndAllGoBackWithTheWindowsPolicy)
{
    KeepPixelBlocksOfAnySize(2);
    {
        auto a = AllocatePixels(3 * kInUse), b = AllocatePixels(kInUse), c = AllocatePixels(2 * kInUse);
    }
    EXPECT_EQ(KeptPixelBytes(), 5 * kInUse);
    KeepPixelBlocksOfAnySize(0);
    EXPECT_EQ(KeptPixelBytes(), 0u);
    {
        auto a = AllocatePixels(3 * kInUse), b = AllocatePixels(kInUse);
    }
    EXPECT_EQ(KeptPixelBytes(), kInUse) << "the window keeps only the size last asked for";
}

TEST_F(PixelMemory, AReleasedBlockIsOutOfBoundsUnderTheSanitizer)
{
#ifndef UNDER_ASAN
    GTEST_SKIP() << "only the address sanitizer sees kept blocks as out of bounds";
#else
    std::uint8_t* row = nullptr;
    {
        TBitmap released;
        released.SetSize(401, 300);
        row = released.GetScanline(299);
    }
    ASSERT_GT(KeptPixelBytes(), 0u);
    EXPECT_DEATH(row[0] = 1, "use-after-poison");

    TBitmap next; // takes the block again, usable once more
    next.SetSize(401, 300);
    next.GetScanline(299)[0] = 1;
    EXPECT_EQ(std::as_const(next).GetScanline(299)[0], 1);
#endif
}

TBitmap Written(int width, int height)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    bitmap.GetScanline(0)[0] = 9;
    return bitmap;
}

// A picture whose rows were never handed out, so copies of it share.
TBitmap Shareable(int width, int height)
{
    TBitmap copy;
    copy.Assign(Written(width, height));
    return copy;
}

// The pictures the cases below copy, made before any allocation fails.
struct Sources {
    TBitmap written = Written(401, 300); // its rows handed out
    TBitmap shareable = Shareable(1000, 500);
};

struct FailureCase {
    const char* name;
    std::function<void(TBitmap& bitmap, const Sources& sources)> act; // with pixel memory failing
    std::string sentence;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class AllocationFailure : public PixelMemory, public testing::WithParamInterface<FailureCase> {};

TEST_P(AllocationFailure, IsAnExceptionThatSaysWhatCouldNotBeHadAndChangesNothing)
{
    const Sources sources;
    TBitmap bitmap;
    bitmap.SetSize(401, 300);
    bitmap.GetScanline(299)[5] = 7;
    GiveBackKeptBlocks(); // so that the pixels have to come from the allocator
    try {
        const auto failing = FailingAllocations::OfAtLeast(kKiB); // pixels, not the sentence
        GetParam().act(bitmap, sources);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().Bytes(), GetParam().sentence);
    }
    ASSERT_EQ(bitmap.GetWidth(), 401);
    ASSERT_EQ(bitmap.GetHeight(), 300);
    EXPECT_EQ(bitmap.GetScanline(299)[5], 7);
}

INSTANTIATE_TEST_SUITE_P(Bitmap, AllocationFailure, testing::Values(
    FailureCase{"SetSize", [](TBitmap& b, const Sources&) { b.SetSize(16384, 16384); },
                "not enough memory for a 16384 x 16384 picture (768 MB)"},
    FailureCase{"SetSizeForOverwrite", [](TBitmap& b, const Sources&) { b.SetSizeForOverwrite(401, 299); },
                "not enough memory for a 401 x 299 picture (352 kB)"},
    FailureCase{"SetSizeOfASmallPicture", [](TBitmap& b, const Sources&) { b.SetSize(100, 10); },
                "not enough memory for a 100 x 10 picture (3 kB)"},
    FailureCase{"AssignOfABitmapWhoseRowsWereHandedOut",
                [](TBitmap& b, const Sources& sources) { b.Assign(sources.written); },
                "not enough memory for a 401 x 300 picture (353 kB)"},
    FailureCase{"BinarizeBitmap",
                [](TBitmap& b, const Sources& sources) { b.Assign(*BinarizeBitmap(sources.shareable, 100)); },
                "not enough memory for a 1000 x 500 picture (1 MB)"}),
    [](const testing::TestParamInfo<FailureCase>& test) { return std::string(test.param.name); });

// The writable rows of a bitmap that shares its pixels: the copy it needs
// first cannot be had, and the shared pixels stay as they were.
TEST_F(PixelMemory, WritableRowsOfASharedPictureWithoutMemoryForTheirCopy)
{
    TBitmap shared = Shareable(401, 300);
    TBitmap other;
    other.Assign(shared);
    GiveBackKeptBlocks(); // so that the copy has to come from the allocator
    try {
        const auto failing = FailingAllocations::OfAtLeast(kKiB);
        shared.GetScanline(0);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "not enough memory for a 401 x 300 picture (353 kB)");
    }
    EXPECT_EQ(std::as_const(shared).GetScanline(0), std::as_const(other).GetScanline(0)) << "no longer shared";
    EXPECT_EQ(std::as_const(shared).GetScanline(0)[0], 9);
}

TEST_F(PixelMemory, BinarizeBitmapWithoutMemoryForItsResultRaisesAnException)
{
    const TBitmap source = Written(3, 2);
    const auto failing = FailingAllocations::Next(1); // the result itself, before its pixels
    try {
        BinarizeBitmap(source, 100);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "not enough memory for the binarized picture");
    }
}

} // namespace
