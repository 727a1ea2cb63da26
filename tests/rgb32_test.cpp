// The widening of rows for the panes' paint against its one-pixel-at-a-time
// reference, on every instruction set the machine runs, at every width from
// none to several vectors with each tail, writing nothing past the row.
#include "imaging/rgb32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "targets.h"

namespace {

constexpr std::size_t kMaxWidth = 300;   // more than 4 vectors of 64 bytes
constexpr std::uint32_t kGuard = 0xA5A5A5A5; // the words past the row, which must stay

TEST(BgrToRgb32, MatchesTheReferenceOnEveryTargetAndWidth)
{
    std::mt19937 random(5);
    std::vector<std::uint8_t> source(3 * kMaxWidth + 8);
    for (std::uint8_t& byte : source)
        byte = static_cast<std::uint8_t>(random());
    OnEveryTarget([&] {
        for (std::size_t width = 0; width <= kMaxWidth; ++width) {
            const std::size_t start = width % 7; // no load aligned by chance
            std::vector<std::uint32_t> got(width + 4, kGuard), want(width + 4, kGuard);
            BgrToRgb32(source.data() + start, got.data(), width);
            BgrToRgb32Reference(source.data() + start, want.data(), width);
            ASSERT_EQ(got, want) << width << " pixels";
        }
    });
}

// The reference itself: blue, green, red become the word 0xFFRRGGBB, opaque
// whatever the pixel.
TEST(BgrToRgb32, Reference)
{
    const std::uint8_t pixels[] = {0x01, 0x02, 0x03, 0xFF, 0x00, 0x80};
    std::uint32_t words[2];
    BgrToRgb32Reference(pixels, words, 2);
    EXPECT_EQ(words[0], 0xFF030201u);
    EXPECT_EQ(words[1], 0xFF8000FFu);
}

} // namespace
