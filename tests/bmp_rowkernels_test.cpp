// The reader's vector row loops against their one-pixel-at-a-time
// reference, on every instruction set the machine runs, at every width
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

// Colours of 3 random bytes, the fourth 0.
std::vector<std::uint32_t> RandomColours(std::size_t count)
{
    std::mt19937 random(3);
    std::vector<std::uint32_t> colours(count);
    for (std::uint32_t& c : colours)
        c = static_cast<std::uint32_t>(random()) & 0xFFFFFF;
    return colours;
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

TEST(RowKernels, LookUpColours8)
{
    const std::vector<std::uint32_t> colours = RandomColours(256);
    MatchesReference(
        1, [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) { bmp::LookUpColours8(s, colours.data(), d, w); },
        [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) {
            bmp::LookUpColoursReference(s, 1, colours.data(), d, w);
        });
}

TEST(RowKernels, LookUpColours16)
{
    const std::vector<std::uint32_t> colours = RandomColours(65536);
    MatchesReference(
        2, [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) { bmp::LookUpColours16(s, colours.data(), d, w); },
        [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) {
            bmp::LookUpColoursReference(s, 2, colours.data(), d, w);
        });
}

TEST(RowKernels, NarrowPixels32)
{
    MatchesReference(4, bmp::NarrowPixels32, bmp::NarrowPixels32Reference);
}

// The reference itself, on one pixel of each: what the kernels are held to.
TEST(RowKernels, ReferenceTakesBlueGreenRed)
{
    const std::uint32_t colours[] = {0x112233, 0x445566};
    const std::uint8_t indices[] = {1}, values[] = {1, 0}, pixel[] = {1, 2, 3, 4};
    std::uint8_t out[3];
    bmp::LookUpColoursReference(indices, 1, colours, out, 1);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x66, 0x55, 0x44}));
    bmp::LookUpColoursReference(values, 2, colours, out, 1);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x66, 0x55, 0x44}));
    bmp::NarrowPixels32Reference(pixel, out, 1);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{1, 2, 3}));
}

} // namespace
