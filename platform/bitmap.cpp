#include "platform/bitmap.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/exception.h"

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace {

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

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

// A block whose bytes are left as they come: the caller writes all of them.
std::shared_ptr<std::uint8_t[]> AllocatePixels(std::size_t bytes, int width, int height)
{
    if (bytes < BlockCache::kSmallest) {
        try {
            return std::shared_ptr<std::uint8_t[]>(new std::uint8_t[bytes]);
        } catch (const std::bad_alloc&) {
            throw Exception("not enough memory for a " + SizeText(width, height) + " bitmap");
        }
    }
    try {
        std::uint8_t* data = Cache().Take(bytes);
        if (!data)
            data = NewBigBlock(bytes);
        // Should the control block fail, shared_ptr hands the block to the
        // deleter itself, so it goes back to the cache and is not freed here.
        return std::shared_ptr<std::uint8_t[]>(data, [bytes](std::uint8_t* p) { Cache().Give(p, bytes); });
    } catch (const std::bad_alloc&) {
        throw Exception("not enough memory for a " + SizeText(width, height) + " bitmap");
    }
}

} // namespace

void TBitmap::Resize(int width, int height)
{
    if (width < 0 || height < 0)
        throw Exception("invalid bitmap size " + SizeText(width, height));
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    if (height != 0 && stride > std::numeric_limits<std::ptrdiff_t>::max() / static_cast<std::size_t>(height))
        throw Exception("bitmap size " + SizeText(width, height) + " is too large");
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    pixels_ = bytes != 0 ? AllocatePixels(bytes, width, height) : nullptr;
    width_ = width;
    height_ = height;
    stride_ = stride;
}

void TBitmap::SetSize(int width, int height)
{
    Resize(width, height);
    if (pixels_)
        std::memset(pixels_.get(), 0, stride_ * static_cast<std::size_t>(height_));
}

void TBitmap::SetSizeForOverwrite(int width, int height)
{
    Resize(width, height);
    const std::size_t used = 3 * static_cast<std::size_t>(width_);
    if (used == stride_)
        return;
    for (int y = 0; y < height_; ++y)
        std::memset(pixels_.get() + stride_ * static_cast<std::size_t>(y) + used, 0, stride_ - used);
}

void TBitmap::Assign(const TBitmap& source)
{
    width_ = source.width_;
    height_ = source.height_;
    stride_ = source.stride_;
    pixels_ = source.pixels_;
}

void TBitmap::CheckRow(int y) const
{
    if (y < 0 || y >= height_)
        throw Exception("scan line " + std::to_string(y) + " is outside the bitmap's " +
                        std::to_string(height_) + " rows");
}

const std::uint8_t* TBitmap::GetScanline(int y) const
{
    CheckRow(y);
    return pixels_.get() + stride_ * static_cast<std::size_t>(y);
}

std::uint8_t* TBitmap::GetScanline(int y)
{
    CheckRow(y);
    if (pixels_.use_count() > 1) {
        const std::size_t bytes = stride_ * static_cast<std::size_t>(height_);
        auto own = AllocatePixels(bytes, width_, height_);
        std::memcpy(own.get(), pixels_.get(), bytes);
        pixels_ = std::move(own);
    }
    return pixels_.get() + stride_ * static_cast<std::size_t>(y);
}
