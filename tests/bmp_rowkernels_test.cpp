// The reader's vector row loop against its one-pixel-at-a-time reference, on every instruction set the machine runs, at every width
// from none to several vectors with each tail, and writing nothing past
// the row.
#include <gtest/gtest.h>

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <random>
#include <vector>

#include "bmp/rowkernels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxWidth = 300; // more than 4 vectors of 64 bytes
constexpr std::uint8_t kGuard = 0xA5;  // the bytes past the row, which must stay

template <class Check>
void OnEveryTarget(Check check)
{
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        SCOPED_TRACE(hwy::TargetName(target));
        hwy::SetSupportedTargetsForTest(target);
        check();
    }
    hwy::SetSupportedTargetsForTest(0);
}

Bytes RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Runs kernel and reference on the same source at each width, from each
// start of the source so that no load is aligned by chance.
template <class Kernel, class Reference>
void MatchesReference(std::size_t srcBytesPerPixel, Kernel kernel, Reference reference)
{
    const Bytes src = RandomBytes(srcBytesPerPixel * kMaxWidth + 8, 9);
    OnEveryTarget([&] {
        for (std::size_t width = 0; width <= kMaxWidth; ++width) {
            const std::size_t start = width % 7;
            Bytes got(3 * width + 16, kGuard), want(3 * width + 16, kGuard);
            kernel(src.data() + start, got.data(), width);
            reference(src.data() + start, want.data(), width);
            ASSERT_EQ(got, want) << width << " pixels";
        }
    });
}

TEST(RowKernels, NarrowPixels32)
{
    MatchesReference(4, bmp::NarrowPixels32, bmp::NarrowPixels32Reference);
}

// The reference itself: what the kernel is held to.
TEST(RowKernels, ReferenceKeepsBlueGreenRed)
{
    const std::uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t out[6];
    bmp::NarrowPixels32Reference(pixels, out, 2);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{1, 2, 3, 5, 6, 7}));
}

} // namespace
