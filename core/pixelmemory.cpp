#include "core/pixelmemory.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace {

// Blocks of a few megabytes and more start on a huge-page boundary and ask
// for huge pages: a picture of 24 megapixels then takes 36 page faults and
// TLB entries instead of 18,000, which speeds up every pass over it.
constexpr std::size_t kHugePage = std::size_t{1} << 21;

std::uint8_t* NewBigBlock(std::size_t bytes)
{
    const std::size_t align = bytes >= kHugePage ? kHugePage : 64;
    const std::size_t rounded = (bytes + align - 1) & ~(align - 1);
    void* data = std::aligned_alloc(align, rounded);
    if (!data)
        throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (align == kHugePage)
        madvise(data, rounded, MADV_HUGEPAGE); // only a hint: the block works the same without
#endif
    return static_cast<std::uint8_t*>(data);
}

// Pixel blocks of released bitmaps, kept for the next bitmap of the same
// size. While the user drags the threshold, every step makes a result of the
// picture's size and releases the one before it; in a fresh block of that
// size the system faults in each page on its first write, which costs more
// than writing the pixels. Small blocks are left to the allocator, which reuses
// them without faults anyway.
class BlockCache {
public:
    static constexpr std::size_t kSmallest = std::size_t{1} << 18;
    static constexpr std::size_t kKept = 2;

    BlockCache() { blocks_.reserve(kKept + 1); }

    std::uint8_t* Take(std::size_t bytes)
    {
        const std::lock_guard lock(mutex_);
        for (auto block = blocks_.begin(); block != blocks_.end(); ++block)
            if (block->bytes == bytes) {
                std::uint8_t* data = block->data;
                blocks_.erase(block);
                return data;
            }
        return nullptr;
    }

    // Keeps the block, giving up the oldest one kept if there are too many.
    void Give(std::uint8_t* data, std::size_t bytes)
    {
        std::uint8_t* evicted = nullptr;
        {
            const std::lock_guard lock(mutex_);
            blocks_.push_back({data, bytes}); // never grows: room was reserved
            if (blocks_.size() > kKept) {
                evicted = blocks_.front().data;
                blocks_.erase(blocks_.begin());
            }
        }
        std::free(evicted);
    }

private:
    struct Block {
        std::uint8_t* data;
        std::size_t bytes;
    };
    std::mutex mutex_;
    std::vector<Block> blocks_; // oldest first
};

// Never destroyed, so that a bitmap released during exit still finds it.
BlockCache& Cache()
{
    static BlockCache& cache = *new BlockCache;
    return cache;
}

} // namespace

std::shared_ptr<std::uint8_t[]> AllocatePixels(std::size_t bytes)
{
    if (bytes < BlockCache::kSmallest)
        return std::shared_ptr<std::uint8_t[]>(new std::uint8_t[bytes]);
    std::uint8_t* data = Cache().Take(bytes);
    if (!data)
        data = NewBigBlock(bytes);
    // Should the control block fail, shared_ptr hands the block to the
    // deleter itself, so it goes back to the cache and is not freed here.
    return std::shared_ptr<std::uint8_t[]>(data, [bytes](std::uint8_t* p) { Cache().Give(p, bytes); });
}
