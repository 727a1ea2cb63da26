// The reader's vector row loops against their one-pixel-at-a-time reference, on every instruction set the machine runs, at every width
// from none to several vectors with each tail, and writing nothing past
// the row.
#include <gtest/gtest.h>

#define HWY_WANT_AVX3_DL // as the kernels are compiled: the byte permutes' target too
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <vector>

#include "formats/bmp/rowkernels.h"
#include "targets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kMaxWidth = 300; // more than 4 vectors of 64 bytes
constexpr std::uint8_t kGuard = 0xA5;  // the bytes past the row, which must stay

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
    MatchesReference(4, formats::NarrowPixels32, formats::NarrowPixels32Reference);
}

// Bytes streamed to every alignment of the target, at every length up to
// several vectors, land as a copy would put them and nowhere else.
TEST(RowKernels, StreamBytes)
{
    const Bytes src = RandomBytes(3 * kMaxWidth + 64, 3);
    OnEveryTarget([&] {
        for (std::size_t bytes = 0; bytes <= 3 * kMaxWidth; bytes += 1 + bytes / 64)
            for (std::size_t offset = 0; offset < 64; offset += 5) {
                alignas(64) std::array<std::uint8_t, 3 * kMaxWidth + 160> got;
                got.fill(kGuard);
                Bytes want(got.begin(), got.end());
                formats::StreamBytes(src.data() + offset / 3, got.data() + offset, bytes);
                formats::FinishStreaming();
                std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(offset / 3), bytes,
                            want.begin() + static_cast<std::ptrdiff_t>(offset));
                ASSERT_EQ(Bytes(got.begin(), got.end()), want) << bytes << " bytes to offset " << offset;
            }
    });
}

// 1-bit rows, each pixel's bit from its own place in its byte, with two
// colours whose channels all differ.
TEST(RowKernels, ExpandBits)
{
    const std::array<std::uint8_t, 6> palette = {0x12, 0x34, 0x56, 0xED, 0xCB, 0xA9};
    const auto bytes = [](std::size_t width) { return (width + 7) / 8; };
    const Bytes src = RandomBytes(bytes(kMaxWidth) + 8, 5);
    OnEveryTarget([&] {
        for (std::size_t width = 0; width <= kMaxWidth; ++width) {
            const std::size_t start = width % 7;
            Bytes row(src.begin() + static_cast<std::ptrdiff_t>(start),
                      src.begin() + static_cast<std::ptrdiff_t>(start + bytes(width))); // no byte past the row to read
            Bytes got(3 * width + 16, kGuard), want(3 * width + 16, kGuard);
            formats::ExpandBits(row.data(), palette.data(), got.data(), width);
            formats::ExpandBitsReference(row.data(), palette.data(), want.data(), width);
            ASSERT_EQ(got, want) << width << " pixels";
        }
    });
}

// 8-bit indices of every value, through a palette whose colours' channels
// all differ.
TEST(RowKernels, ExpandIndices)
{
    std::array<std::uint8_t, 3 * 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<std::uint8_t>(i * 7 + i / 256 * 85);
    const formats::PaletteTables palette = formats::PaletteTablesOf(colours.data());
    MatchesReference(
        1, [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) { formats::ExpandIndices(s, palette, d, w); },
        [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) { formats::ExpandIndicesReference(s, palette, d, w); });
}

// 16-bit pixels of channels of every width up to 8 bits, in a few places:
// 5-6-5, 5-5-5 with the top bit unused, red lowest, and one absent.
TEST(RowKernels, ScalePixels16)
{
    const std::vector<std::array<std::array<unsigned, 2>, 3>> layouts = { // shift and bits of blue, green, red
        {{{0, 5}, {5, 6}, {11, 5}}}, {{{0, 5}, {5, 5}, {10, 5}}}, {{{13, 3}, {5, 8}, {0, 5}}},
        {{{0, 2}, {2, 3}, {5, 4}}},  {{{0, 8}, {8, 7}, {0, 0}}},
    };
    for (const auto& layout : layouts) {
        std::array<formats::Scale16, 3> scales;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::optional<formats::Scale16> scale = formats::Scale16For(layout[c][0], layout[c][1]);
            ASSERT_TRUE(scale) << layout[c][1] << " bits from bit " << layout[c][0];
            scales[c] = *scale;
        }
        MatchesReference(
            2, [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) { formats::ScalePixels16(s, scales, d, w); },
            [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) {
                formats::ScalePixels16Reference(s, scales, d, w);
            });
    }
}

// PNG's 16-bit RGB and RGBA samples, rounded or by their high byte, alpha
// over white or ignored.
TEST(RowKernels, NarrowSamples16)
{
    for (const formats::Samples16 how : {formats::Samples16{3, true, false}, formats::Samples16{3, false, false},
                                     formats::Samples16{4, true, true}, formats::Samples16{4, false, false},
                                     formats::Samples16{4, true, false}}) {
        SCOPED_TRACE(testing::Message() << how.channels << " channels, round " << how.round << ", over white "
                                        << how.overWhite);
        MatchesReference(
            2 * static_cast<std::size_t>(how.channels),
            [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) { formats::NarrowSamples16(s, d, w, how); },
            [&](const std::uint8_t* s, std::uint8_t* d, std::size_t w) { formats::NarrowSamples16Reference(s, d, w, how); });
    }
}

// Every 16-bit sample and every alpha: the rounding and the laying over
// white of the vector code are exact for each of them, not only for the
// random ones above.
TEST(RowKernels, NarrowSamples16EverySample)
{
    Bytes src;
    for (unsigned v = 0; v < 65536; ++v)
        for (const unsigned alpha : {0u, 1u, 128u, 32767u, 65534u, 65535u})
            src.insert(src.end(), {std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v),
                                   std::uint8_t(~v >> 8), std::uint8_t(~v), std::uint8_t(alpha >> 8),
                                   std::uint8_t(alpha)});
    const std::size_t width = src.size() / 8;
    OnEveryTarget([&] {
        Bytes got(3 * width), want(3 * width);
        formats::NarrowSamples16(src.data(), got.data(), width, {4, true, true});
        formats::NarrowSamples16Reference(src.data(), want.data(), width, {4, true, true});
        ASSERT_EQ(got, want);
    });
}

// Channels of 2 to 8 bits (or none) are scaled in 16 bits; wider ones,
// 1-bit ones (whose multiplier would be 2^16) and channels past the pixel
// are left to the tables.
TEST(RowKernels, Scale16ForEveryWidth)
{
    EXPECT_TRUE(formats::Scale16For(0, 0));
    for (unsigned bits = 2; bits <= 8; ++bits)
        EXPECT_TRUE(formats::Scale16For(16 - bits, bits)) << bits << " bits";
    EXPECT_FALSE(formats::Scale16For(15, 1));
    EXPECT_FALSE(formats::Scale16For(0, 9));
    EXPECT_FALSE(formats::Scale16For(10, 8));
}

// The references themselves: what the kernels are held to.
TEST(RowKernels, References)
{
    const std::uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t out[6];
    formats::NarrowPixels32Reference(pixels, out, 2);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{1, 2, 3, 5, 6, 7}));
    // 5-6-5: blue 1 of 31, green 63 of 63, red 16 of 31.
    const std::uint8_t pixel565[] = {0xE1, 0x87};
    formats::ScalePixels16Reference(pixel565, {*formats::Scale16For(0, 5), *formats::Scale16For(5, 6), *formats::Scale16For(11, 5)},
                                out, 1);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{8, 255, 132}));
    // Red 0x8080 is 128 exactly, green 0x8000 (127.502) rounds up to 128, blue
    // 0x7FFF (127.498) down to 127; alpha 0x8000 (128) lays them over white.
    const std::uint8_t rgba16[] = {0x80, 0x80, 0x80, 0x00, 0x7F, 0xFF, 0x80, 0x00};
    formats::NarrowSamples16Reference(rgba16, out, 1, {4, true, false});
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{127, 128, 128}));
    formats::NarrowSamples16Reference(rgba16, out, 1, {4, true, true});
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{191, 191, 191}));
}

} // namespace

// RLE8 codes of the lengths where a block begins, fills and overflows, as
// runs and literal runs (odd ones padded), among escapes, from every column
// of rows narrower and wider than a block, and with the data cut at every
// length: the blocks and the reference must stop at the same code and
// column, with the same indices before it.
TEST(RowKernels, DecodeRle8Codes)
{
    std::mt19937 random(17);
    const auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
    constexpr std::array<unsigned, 12> kLengths = {1, 2, 3, 15, 16, 17, 63, 64, 65, 127, 128, 255};
    Bytes codes;
    while (codes.size() < 4000) {
        const unsigned count = kLengths[below(kLengths.size())], kind = below(20);
        if (kind < 9) {
            codes.insert(codes.end(), {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(below(256))});
        } else if (kind < 18 && count >= 3) {
            codes.insert(codes.end(), {0, static_cast<std::uint8_t>(count)});
            for (unsigned i = 0; i < count + count % 2; ++i)
                codes.push_back(static_cast<std::uint8_t>(below(256)));
        } else if (kind == 19) {
            codes.insert(codes.end(), {0, static_cast<std::uint8_t>(below(3))});
        }
    }
    OnEveryTarget([&] {
        for (const unsigned width : {5u, 64u, 300u})
            for (std::size_t cut = codes.size() - 700; cut <= codes.size(); cut += 7) {
                const unsigned x = static_cast<unsigned>(cut % (width + 1));
                std::size_t from = 0;
                for (;;) {
                    Bytes got(width + formats::kRle8Block, kGuard), want(got);
                    const auto a = formats::DecodeRle8Codes(codes.data() + from, codes.data() + cut, got.data(), x, width);
                    const auto b = formats::DecodeRle8CodesReference(codes.data() + from, codes.data() + cut, want.data(), x, width);
                    ASSERT_EQ(a.code, b.code) << "width " << width << ", data cut at " << cut;
                    ASSERT_EQ(a.x, b.x) << "width " << width << ", data cut at " << cut;
                    ASSERT_TRUE(std::equal(got.begin() + x, got.begin() + a.x, want.begin() + x))
                        << "width " << width << ", data cut at " << cut;
                    from = static_cast<std::size_t>(a.code - codes.data()) + 2; // past the code it stopped at
                    if (from + formats::kRle8Reach > cut)
                        break;
                }
            }
    });
}
