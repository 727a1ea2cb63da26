// What the reader allocates, and what it says when an allocation fails. This
// file replaces the global operator new, its aligned form and aligned_alloc
// (where big pixel blocks come from) for its own binary, to watch them and
// make them fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "formats/bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"
#include "core/loadprogress.h"
#include "split.h"

using namespace bmptest;

namespace {

long g_failIn = -1;                  // the allocation that many from now fails; -1: none
std::size_t g_largest = 0;           // the largest block aligned_alloc was asked for
std::size_t g_refuseFrom = SIZE_MAX; // aligned_alloc fails from this size on
LoadProgress* g_cancelAtPixels = nullptr; // cancelled when a block of a megabyte or more is asked for

void* Allocate(std::size_t bytes)
{
    if (g_failIn >= 0 && g_failIn-- == 0)
        return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

} // namespace

// All kept out of line: inlined where a new expression is seen, GCC
// takes the free for a mismatch with that new.
[[gnu::noinline]] void* operator new(std::size_t bytes)
{
    if (void* data = Allocate(bytes))
        return data;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* data) noexcept
{
    std::free(data);
}

[[gnu::noinline]] void operator delete(void* data, std::size_t) noexcept
{
    std::free(data);
}

extern "C" void* aligned_alloc(std::size_t align, std::size_t bytes)
{
    g_largest = std::max(g_largest, bytes);
    if (g_cancelAtPixels && bytes >= std::size_t{1} << 20)
        g_cancelAtPixels->Cancel();
    void* data = nullptr;
    if (bytes >= g_refuseFrom || (g_failIn >= 0 && g_failIn-- == 0) || posix_memalign(&data, align, bytes) != 0)
        return nullptr;
    return data;
}

// Pixel blocks come from the aligned operator new, which the sanitizer's
// runtime replaces with its own that never calls aligned_alloc: replaced
// here too, so the hook sees them in every build.
[[gnu::noinline]] void* operator new(std::size_t bytes, std::align_val_t align)
{
    if (void* data = aligned_alloc(static_cast<std::size_t>(align), bytes))
        return data;
    throw std::bad_alloc();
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

const char kName[] = "x.bmp";

std::string ErrorOf(const Bytes& file)
{
    try {
        ReadBmp(file, kName);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

// 16384 x 16384 with 256 palette colours: 1,080 bytes with these 2 of RLE8 data.
Bytes HugeRle8(Bytes data)
{
    BmpFields f;
    f.width = f.height = 16384;
    f.bitsPerPixel = 8;
    f.compression = 1;
    f.palette.assign(256, {1, 2, 3});
    f.pixels = std::move(data);
    return WriteBmp(f);
}

} // namespace

TEST(BmpMemory, DamagedRleDataOfAHugePictureIsRefusedWithoutItsBitmap)
{
    const Bytes damaged = HugeRle8({4, 1}); // a run, then the data ends
    ASSERT_EQ(damaged.size(), 1080u);
    g_largest = 0;
    g_refuseFrom = std::size_t{1} << 20;
    EXPECT_EQ(ErrorOf(damaged), "x.bmp: the file is damaged: its pixel data ends at byte 2, in row 0 from the bottom "
                                "of 16384, before the end-of-picture mark");
    EXPECT_LT(g_largest, std::size_t{1} << 20);

    // The same picture whole (an end-of-picture mark) asks for its 768 MiB,
    // which are refused here: the hook does see the bitmap's memory.
    EXPECT_EQ(ErrorOf(HugeRle8({0, 1})),
              "x.bmp: not enough memory to read the picture (16384 x 16384 pixels take 768 MB)");
    EXPECT_GE(g_largest, std::size_t{768} << 20);
    g_refuseFrom = SIZE_MAX;
}

// The load is cancelled as the bitmap is made, after the check of the RLE
// data: the decoding's first report, made by the calling thread between its
// bands while other threads decode theirs, stops the load.
TEST(BmpMemory, RleDecodingInBandsStopsAtACancel)
{
    BmpFields f;
    f.width = f.height = 1024;
    f.bitsPerPixel = 8;
    f.compression = 1;
    f.palette.assign(256, {1, 2, 3});
    for (int y = 0; y < f.height; ++y)
        f.pixels.insert(f.pixels.end(), {255, 1, 255, 2, 255, 3, 255, 4, 4, 5, 0, 0});
    f.pixels.back() = 1;
    const Bytes file = WriteBmp(f);
    const SplitFor split(4);
    LoadProgress progress;
    g_cancelAtPixels = &progress;
    MemoryBytes source(file);
    EXPECT_THROW(ReadBmp(source, kName, PictureCheck([](const PictureNeeds&) {}, &progress)), LoadCancelled);
    g_cancelAtPixels = nullptr;
    EXPECT_EQ(progress.Permille(), 500) << "the check reported, the decoding did not";
}

namespace {

struct Fixture {
    const char* name;
    Bytes file;
};

void PrintTo(const Fixture& f, std::ostream* out)
{
    *out << f.name;
}

// 32-bit pixels of three 10-bit channels, each scaled through a table.
Bytes TenBitChannels()
{
    BmpFields f;
    f.width = f.height = 3;
    f.bitsPerPixel = 32;
    f.compression = 3;
    f.masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0};
    f.pixels.assign(36, 0x5A);
    return WriteBmp(f);
}

Bytes Rle4()
{
    BmpFields f;
    f.width = 5;
    f.height = 2;
    f.bitsPerPixel = 4;
    f.compression = 2;
    f.palette = {{0, 0, 0}, {255, 0, 0}};
    f.pixels = {5, 0x11, 0, 0, 0, 5, 0x10, 0x10, 0x10, 0, 0, 1};
    return WriteBmp(f);
}

// Cut inside its pixel rows: only the message is left to allocate.
Bytes Cut24Bit()
{
    BmpFields f;
    f.width = f.height = 2;
    f.pixels.assign(5, 0);
    return WriteBmp(f);
}

class FailedAllocation : public testing::TestWithParam<Fixture> {};

// What a reading says with allocation n from its start failing, and whether
// it came to that allocation; nothing else of the test's fails.
std::string ReadFailing(const Bytes& file, long n, bool& reached)
{
    std::string said = "(loaded)";
    g_failIn = n;
    try {
        ReadBmp(file, kName);
        reached = g_failIn < 0;
    } catch (const Exception& e) {
        reached = g_failIn < 0;
        g_failIn = -1;
        said = e.what();
    } catch (const std::bad_alloc&) {
        reached = true;
        said = "std::bad_alloc";
    }
    g_failIn = -1;
    return said;
}

} // namespace

// Each allocation of a reading fails in turn: the reading then either
// succeeds or fails as usual (where the reader had a way around it), or
// raises an Exception that names the file, never std::bad_alloc.
TEST_P(FailedAllocation, IsSaidWithTheFilesName)
{
    const std::string usual = ErrorOf(GetParam().file);
    for (long n = 0;; ++n) {
        bool reached = false;
        const std::string said = ReadFailing(GetParam().file, n, reached);
        if (!reached) {
            EXPECT_EQ(said, usual) << "with no allocation failed";
            break;
        }
        if (said != usual) {
            EXPECT_EQ(said.rfind("x.bmp: not enough memory to read the picture", 0), 0u)
                << "allocation " << n << " failed: " << said;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bmp, FailedAllocation,
                         testing::Values(Fixture{"TenBitChannels", TenBitChannels()}, Fixture{"Rle4", Rle4()},
                                         Fixture{"Cut24Bit", Cut24Bit()}),
                         [](const testing::TestParamInfo<Fixture>& f) { return std::string(f.param.name); });
