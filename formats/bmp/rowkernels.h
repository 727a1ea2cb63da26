#pragma once

// The row loops of the reader that run as vector code, each writing width
// pixels of 3 bytes (blue, green, red) at dst and nothing past them.
//
// Palette rows and 16-bit rows with wide channels stay scalar (rows.cpp):
// on the machines measured, a vector gather of their colours was slower
// than one lookup a pixel. RLE8's rows of indices go through ExpandIndices,
// which looks a palette up by byte permutes where the machine has them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace formats {

// Eight pixels' colours, colour(i) for i from 0 to 7 each blue | green << 8
// | red << 16, as the 24 bytes of their pixels at dst, in three stores.
template <class ColourOf>
inline void StoreEightColours(std::uint8_t* dst, ColourOf colour)
{
    const auto c = [&](unsigned i) { return std::uint64_t{colour(i)}; };
    const std::uint64_t words[3] = {c(0) | c(1) << 24 | c(2) << 48, c(2) >> 16 | c(3) << 8 | c(4) << 32 | c(5) << 56,
                                    c(5) >> 8 | c(6) << 16 | c(7) << 40};
    std::memcpy(dst, words, sizeof words);
}

// 4-byte pixels narrowed to their first 3 bytes.
void NarrowPixels32(const std::uint8_t* src, std::uint8_t* dst, std::size_t width);

// bytes from src to dst, the whole cache lines of dst written past the
// caches: for rows decoded into a scratch row that stays in the cache, into
// a bitmap too big for it, whose lines then need not be read before they
// are written. Stores are ordered with the others by FinishStreaming.
void StreamBytes(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes);
void FinishStreaming();

// 1-bit palette indices, the first pixel in the highest bit of each byte,
// as the colours of index 0 and 1, stored blue, green, red at palette.
// Reads the (width + 7) / 8 bytes of the row and no more.
void ExpandBits(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::size_t width);

// A palette of 256 colours as a kernel looks them up: each channel's bytes
// apart, and each colour as blue | green << 8 | red << 16.
struct PaletteTables {
    alignas(64) std::array<std::array<std::uint8_t, 256>, 3> channels; // blue, green, red
    std::array<std::uint32_t, 256> colours;
};

// The tables of 256 colours stored blue, green, red at palette.
PaletteTables PaletteTablesOf(const std::uint8_t* palette);

// 8-bit palette indices as their colours.
void ExpandIndices(const std::uint8_t* src, const PaletteTables& palette, std::uint8_t* dst, std::size_t width);

// RLE8 codes as palette indices, from the code at code on and column x of
// a row of width pixels: each run or literal run writes a block of
// kRle8Block indices at indices + x, the run's value repeated or the
// literal run's bytes (a longer one its own pixels), and moves x by its
// count, clipped to the row. Stops at an escape (end of line, delta, end of
// picture), before a code that lacks kRle8Reach bytes from its first, or
// a literal run whose bytes and padding end past end. Gives where the codes
// stopped and the column then; the indices from there on are not the
// codes'. indices has kRle8Block bytes past the row.
constexpr std::size_t kRle8Block = 64;
constexpr std::size_t kRle8Reach = 2 + kRle8Block;
struct Rle8Codes {
    const std::uint8_t* code;
    unsigned x;
};
Rle8Codes DecodeRle8Codes(const std::uint8_t* code, const std::uint8_t* end, std::uint8_t* indices, unsigned x,
                          unsigned width);

// One channel of at most 8 bits of a 16-bit pixel, and its value scaled to
// 8 bits, round(v * 255 / max), as ((v * 255 + max / 2) * multiplier >>
// 16) >> shiftAfter in 16-bit integers; max 0: the channel is absent.
struct Scale16 {
    std::uint16_t shift = 0;
    std::uint16_t max = 0;
    std::uint16_t multiplier = 0;
    std::uint16_t shiftAfter = 0;
};

// The scale of a channel at shift with bits bits, where 16-bit integers
// give the exact rounding for every value of it; none for a channel wider
// than 8 bits or one no such multiplier fits.
std::optional<Scale16> Scale16For(unsigned shift, unsigned bits);

// 16-bit little-endian pixels split into blue, green and red, each scaled.
void ScalePixels16(const std::uint8_t* src, const std::array<Scale16, 3>& channels, std::uint8_t* dst,
                   std::size_t width);

// How the 16-bit samples of a PNG's RGB or RGBA pixels become channels of
// 8 bits: rounded to nearest, or by their high byte; with four channels,
// alpha laid over white (rounded to nearest), or ignored.
struct Samples16 {
    int channels = 3; // 3 or 4
    bool round = true;
    bool overWhite = false;
};

// Such pixels, their samples big-endian as PNG stores them, written blue,
// green, red.
void NarrowSamples16(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, Samples16 how);

// The same, one pixel at a time: what the vector code must give on every
// target and at every width.
void NarrowPixels32Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width);
void ExpandBitsReference(const std::uint8_t* src, const std::uint8_t* palette, std::uint8_t* dst, std::size_t width);
void ExpandIndicesReference(const std::uint8_t* src, const PaletteTables& palette, std::uint8_t* dst,
                            std::size_t width);
Rle8Codes DecodeRle8CodesReference(const std::uint8_t* code, const std::uint8_t* end, std::uint8_t* indices,
                                   unsigned x, unsigned width);
void ScalePixels16Reference(const std::uint8_t* src, const std::array<Scale16, 3>& channels, std::uint8_t* dst,
                            std::size_t width);
void NarrowSamples16Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width, Samples16 how);

} // namespace formats
