// A bitmap whose pixel block is made but whose shared ownership cannot be
// (no memory for the control block) raises, and the block stays usable for
// the next bitmap. Needs an allocator that can be told to fail, so this file
// replaces the global operator new for its own binary.
#include "core/bitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/exception.h"

namespace {
bool g_failNextNew = false;
} // namespace

void* operator new(std::size_t bytes)
{
    if (g_failNextNew) {
        g_failNextNew = false;
        throw std::bad_alloc();
    }
    if (void* data = std::malloc(bytes == 0 ? 1 : bytes))
        return data;
    throw std::bad_alloc();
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

TEST(BitmapMemory, ABlockWhoseOwnerCannotBeMadeIsKeptForTheNextBitmap)
{
    // Big enough for the block cache, which this first bitmap also sets up.
    constexpr int kWidth = 401, kHeight = 300;
    {
        TBitmap first;
        first.SetSize(kWidth, kHeight);
    }

    TBitmap bitmap;
    g_failNextNew = true;
    EXPECT_THROW(bitmap.SetSize(kWidth, kHeight), Exception);
    EXPECT_TRUE(bitmap.Empty());

    // Takes the same block again: every byte of it must still be ours.
    bitmap.SetSize(kWidth, kHeight);
    std::memset(bitmap.GetScanline(0), 0x5A, bitmap.GetStride() * kHeight);
    EXPECT_EQ(bitmap.GetScanline(kHeight - 1)[0], 0x5A);
}
