#include "core/pixelmemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "core/pool.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#if __has_include(<pthread.h>)
#include <pthread.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BINARIZER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BINARIZER_ASAN 1
#endif

#ifdef BINARIZER_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Kept blocks are out of bounds for the sanitizer, so that a write through a
// row pointer of a released bitmap is caught rather than landing in the next
// bitmap that takes the block.
void Poison([[maybe_unused]] std::uint8_t* data, [[maybe_unused]] std::size_t bytes)
{
#ifdef BINARIZER_ASAN
    ASAN_POISON_MEMORY_REGION(data, bytes);
#endif
}

void Unpoison([[maybe_unused]] std::uint8_t* data, [[maybe_unused]] std::size_t bytes)
{
#ifdef BINARIZER_ASAN
    ASAN_UNPOISON_MEMORY_REGION(data, bytes);
#endif
}

// Blocks of a few megabytes and more start on a huge-page boundary and ask
// for huge pages: a picture of 24 megapixels then takes 36 page faults and
// TLB entries instead of 18,000, which speeds up every pass over it.
constexpr std::size_t kHugePage = std::size_t{1} << 21;

std::size_t AlignmentFor(std::size_t bytes)
{
    return bytes >= kHugePage ? kHugePage : 64;
}

std::size_t RoundedSize(std::size_t bytes)
{
    const std::size_t align = AlignmentFor(bytes);
    return (bytes + align - 1) & ~(align - 1);
}

std::uint8_t* NewBigBlock(std::size_t bytes)
{
    const std::size_t rounded = RoundedSize(bytes);
    void* data = ::operator new(rounded, std::align_val_t{AlignmentFor(bytes)});
#ifdef MADV_HUGEPAGE
    if (AlignmentFor(bytes) == kHugePage)
        madvise(data, rounded, MADV_HUGEPAGE); // only a hint: the block works the same without
#endif
    return static_cast<std::uint8_t*>(data);
}

void DeleteBigBlock(std::uint8_t* data, std::size_t bytes)
{
    ::operator delete(data, std::align_val_t{AlignmentFor(bytes)});
}

// Has the system map every page of a new block now, so that its first
// writer does not wait for the faults (nor, with huge pages, for the
// compaction a fault may start).
void TouchEachPage(std::uint8_t* data, std::size_t bytes)
{
    constexpr std::size_t kPage = 4096; // the smallest page there is
    for (std::size_t at = 0; at < bytes; at += kPage)
        data[at] = 0;
}

void FaultIn(std::uint8_t* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (madvise(data, bytes, MADV_POPULATE_WRITE) == 0)
        return;
#endif
    TouchEachPage(data, bytes);
}

// A new block is faulted in on the kernels' threads, a few huge pages each,
// before its bitmap is written. A reader often writes its bitmap on one
// thread (a file read straight into it, a small PNG that holds a huge
// picture), and would then wait for each page's fault in turn: the system
// clears every page it maps, which for a picture of hundreds of megabytes
// takes longer than decoding it.
void FaultInOnThreads(std::uint8_t* data, std::size_t bytes)
{
    // The pool shares out pictures by their pixels: a huge page holds this many.
    constexpr int kPixelsAPage = static_cast<int>(kHugePage / 3);
    const auto pages = static_cast<int>((bytes + kHugePage - 1) / kHugePage);
    // Alone, the pages are touched one by one, each fault taken under a lock
    // of the block's own. Having the system fault them in holds the
    // process's memory map all the while, and so does a fault taken inside
    // a read into the block; a batch's other jobs then wait on it to map or
    // give back memory of their own. After another program freed much
    // memory the system clears fresh pages slowly, and 48 pages on 15 jobs
    // took 0.5 to 0.7 s instead of 0.1.
    if (ThreadsForPicture(kPixelsAPage, pages) < 2) {
        TouchEachPage(data, bytes);
        return;
    }
    ForEachRowRange(kPixelsAPage, pages, [&](int first, int last) {
        const std::size_t from = kHugePage * std::size_t(first), to = std::min(bytes, kHugePage * std::size_t(last));
        FaultIn(data + from, to - from);
    });
}

// A big block and the bytes it was made for, which may be more than the
// bitmap that has it now asked for.
struct Block {
    std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
};

// Pixel blocks of released bitmaps, kept for the next bitmap of the same
// size. While the user drags the threshold, every step makes a result of the
// picture's size and releases the one before it; in a fresh block of that
// size the system faults in each page on its first write, which costs more
// than writing the pixels. Two blocks cover that: the result on screen and
// the one being made. Blocks of any other size than the one last asked for
// go back to the system at once, so that memory held for a big picture is
// given back as soon as a smaller one is in use. Small blocks are left to the
// allocator, which reuses them without faults anyway.
//
// A batch keeps blocks of any size instead: its jobs load pictures of many
// sizes at once, and a fresh block a file cost them more in faults, and in
// waits for the process's memory map that each mapping takes, than the
// decoding (48 pages on 15 cores: 35,000 faults).
class BlockCache {
public:
    static constexpr std::size_t kSmallest = std::size_t{1} << 18;
    static constexpr std::size_t kMostKept = 64;

    // A block of bytes is wanted: hands out a kept block that holds it if
    // there is one. Under the window's policy, first gives back the kept
    // blocks of any other size.
    Block Take(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        if (!anySize_ && bytes != size_) {
            ReleaseKept();
            size_ = bytes;
        }
        if (bytes < kSmallest)
            return {};
        const auto fitting = SmallestHolding(bytes);
        if (fitting == count_) {
            // The new block takes the place of the largest kept one, so
            // that a batch holds no more blocks than its jobs use at once.
            if (anySize_ && count_ > 0)
                Release(LargestKept());
            return {};
        }
        const Block block = blocks_[fitting];
        blocks_[fitting] = blocks_[--count_];
        Unpoison(block.data, RoundedSize(block.capacity));
        return block;
    }

    // Keeps a released block if the policy has room for it.
    void Give(Block block)
    {
        const std::lock_guard lock(mutex_);
        if (!anySize_ && (block.capacity != size_ || count_ == limit_)) {
            DeleteBigBlock(block.data, block.capacity);
            return;
        }
        Poison(block.data, RoundedSize(block.capacity));
        blocks_[count_++] = block;
        if (count_ > limit_)
            Release(SmallestHolding(0));
    }

    // The blocks of bytes there is room to keep, bytes being the size in
    // use from now on; none when blocks of any size are kept, as a batch
    // makes its own as it goes.
    std::size_t RoomFor(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        if (anySize_)
            return 0;
        if (bytes != size_) {
            ReleaseKept();
            size_ = bytes;
        }
        return limit_ - count_;
    }

    void KeepAnySize(std::size_t count)
    {
        const std::lock_guard lock(mutex_);
        ReleaseKept();
        anySize_ = count > 0;
        limit_ = anySize_ ? std::min(count, kMostKept) : kOfTheSizeInUse;
    }

    void ReleaseAll()
    {
        const std::lock_guard lock(mutex_);
        ReleaseKept();
    }

    std::size_t KeptBytes()
    {
        const std::lock_guard lock(mutex_);
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < count_; ++i)
            bytes += blocks_[i].capacity;
        return bytes;
    }

private:
    static constexpr std::size_t kOfTheSizeInUse = 2;

    // The index of the smallest kept block of at least bytes, or count_.
    std::size_t SmallestHolding(std::size_t bytes) const
    {
        std::size_t best = count_;
        for (std::size_t i = 0; i < count_; ++i)
            if (blocks_[i].capacity >= bytes && (best == count_ || blocks_[i].capacity < blocks_[best].capacity))
                best = i;
        return best;
    }

    std::size_t LargestKept() const
    {
        std::size_t largest = 0;
        for (std::size_t i = 1; i < count_; ++i)
            if (blocks_[i].capacity > blocks_[largest].capacity)
                largest = i;
        return largest;
    }

    void Release(std::size_t index)
    {
        const Block block = blocks_[index];
        blocks_[index] = blocks_[--count_];
        Unpoison(block.data, RoundedSize(block.capacity));
        DeleteBigBlock(block.data, block.capacity);
    }

    void ReleaseKept()
    {
        while (count_ > 0)
            Release(count_ - 1);
    }

    std::mutex mutex_;
    bool anySize_ = false;
    std::size_t limit_ = kOfTheSizeInUse;
    std::size_t size_ = 0; // of the block last asked for, under the window's policy
    std::array<Block, kMostKept + 1> blocks_{}; // one more than kept, while Give picks which to let go
    std::size_t count_ = 0;
};

// Never destroyed, so that a bitmap released during exit still finds it.
BlockCache& Cache()
{
    static BlockCache& cache = *new BlockCache;
    return cache;
}

// Makes the blocks PreparePixels asks for on a thread of its own, started
// on first use and kept waiting; a new request replaces one not yet begun.
class Preparer {
public:
    void Ask(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        if (!started_) {
            std::thread([this] { Serve(); }).detach();
            started_ = true;
        }
        wanted_ = bytes;
        ++asked_;
        wake_.notify_one();
    }

    void Wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return answered_ == asked_; });
    }

private:
    [[noreturn]] void Serve()
    {
        RunWhenIdle();
        for (;;) {
            std::size_t bytes = 0;
            std::uint64_t ticket = 0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return answered_ != asked_; });
                bytes = wanted_;
                ticket = asked_;
            }
            Prepare(bytes);
            const std::lock_guard lock(mutex_);
            answered_ = ticket;
            done_.notify_all();
        }
    }

    // The blocks are a head start for later results, not part of the load
    // that asked for them: they are made on a core that would otherwise
    // idle. On one busy core, faulting them in would cost the next load
    // more than it saves the first results.
    static void RunWhenIdle()
    {
#ifdef SCHED_IDLE
        const sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param); // a hint: where refused, the blocks come sooner
#endif
    }

    static void Prepare(std::size_t bytes)
    {
        try {
            for (std::size_t room = Cache().RoomFor(bytes); room > 0; --room) {
                std::uint8_t* data = NewBigBlock(bytes);
                FaultIn(data, RoundedSize(bytes));
                Cache().Give({data, bytes});
            }
        } catch (const std::bad_alloc&) {
            // Only a head start: the results take memory of their own when they are made.
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    bool started_ = false;
    std::size_t wanted_ = 0;
    std::uint64_t asked_ = 0, answered_ = 0;
};

// Never destroyed, as the cache is not.
Preparer& ThePreparer()
{
    static Preparer& preparer = *new Preparer;
    return preparer;
}

// The byte every block handed out is filled with, or -1 for none.
std::atomic<int> g_fill{-1};

std::uint8_t* Filled(std::uint8_t* data, std::size_t bytes)
{
    if (const int fill = g_fill.load(std::memory_order_relaxed); fill >= 0)
        std::memset(data, fill, bytes);
    return data;
}

std::shared_ptr<std::uint8_t[]> TryAllocatePixels(std::size_t bytes)
{
    // A small picture too is the size in use: the blocks kept for a big one go back.
    Block block = Cache().Take(bytes);
    if (bytes < BlockCache::kSmallest)
        return std::shared_ptr<std::uint8_t[]>(Filled(new std::uint8_t[bytes], bytes));
    if (!block.data) {
        block = {NewBigBlock(bytes), bytes};
        FaultInOnThreads(block.data, bytes);
    }
    Filled(block.data, bytes);
    // Should the control block fail, shared_ptr hands the block to the
    // deleter itself, so it goes back to the cache and is not freed here.
    return std::shared_ptr<std::uint8_t[]>(block.data, [block](std::uint8_t* p) { Cache().Give({p, block.capacity}); });
}

} // namespace

std::shared_ptr<std::uint8_t[]> AllocatePixels(std::size_t bytes)
{
    try {
        return TryAllocatePixels(bytes);
    } catch (const std::bad_alloc&) {
        // The kept blocks may be what stands in the way.
        Cache().ReleaseAll();
        return TryAllocatePixels(bytes);
    }
}

std::size_t KeptPixelBytes()
{
    return Cache().KeptBytes();
}

void PreparePixels(std::size_t bytes)
{
    if (bytes >= BlockCache::kSmallest)
        ThePreparer().Ask(bytes);
}

void WaitForPreparedPixels()
{
    ThePreparer().Wait();
}

void KeepPixelBlocksOfAnySize(std::size_t count)
{
    Cache().KeepAnySize(count);
}

void SetFreshPixelFill(std::optional<std::uint8_t> fill)
{
    g_fill.store(fill ? *fill : -1, std::memory_order_relaxed);
}
