#pragma once

// Bradley's test for windows wide beside a block of kBlock columns, on the
// widest vector instructions the machine has (the header has none of
// them). Each row keeps the column sums over the window's rows and their
// sums a block at a time; every pixel of a block has a window that holds
// the same inner run of whole blocks and lies within the same outer one,
// so the block's bounds on the window's sum and size give two levels of
// luminance: white for sure above the one, black for sure below the
// other. Only the pixels between the two, near their level, are summed
// exactly, from the blocks and the few columns at their window's edges.
// On a page almost every pixel is far from its level, so most cost a byte
// compare instead of a window's sum.

#include <cstddef>
#include <cstdint>

namespace localblocks {

constexpr std::size_t kBlock = 8;

constexpr std::size_t BlocksIn(std::size_t width)
{
    return (width + kBlock - 1) / kBlock;
}

// The blocks a window of that radius reaches past a block on either side,
// which the prefix sums of the blocks keep as padding beyond each end.
constexpr std::size_t PaddingFor(std::size_t radius)
{
    return (radius + kBlock - 1) / kBlock;
}

constexpr std::size_t PrefixSize(std::size_t width, std::size_t radius)
{
    return BlocksIn(width) + 2 * PaddingFor(radius) + 1;
}

// sums[x] += entering[x] - leaving[x] for every x < width, and each
// block's sum of its columns (blocks[x / kBlock]) by the same changes.
void MoveColumns(const std::uint8_t* entering, const std::uint8_t* leaving, std::uint32_t* sums,
                 std::uint64_t* blocks, std::size_t width);

// Each block's sum of the column sums, from the sums alone.
void SetBlocks(const std::uint32_t* sums, std::uint64_t* blocks, std::size_t width);

// A row's windows: pixel x's sum is that of sums over the columns within
// radius of x (those in the picture), its n columns[x] * rows. For each
// block, leastInverse and mostInverse are 1 over the least and the most of
// its pixels' columns. prefix is the kernel's own, PrefixSize long.
struct BlockRow {
    const std::uint8_t* luma;
    const std::uint32_t* sums;
    const std::uint64_t* blocks;
    std::uint64_t* prefix;
    const std::uint32_t* columns;
    const double* leastInverse;
    const double* mostInverse;
    std::size_t radius;
    std::uint32_t rows;
    std::size_t width;
};

// Each pixel's level into the three bytes of its pixel: 255 (white) where
// L n 100 > sum (100 - t), else 0. bits, (width + 7) / 8 bytes, is room for
// the levels of a vector whose pixels are not all decided by their block.
// The radius must be at least kBlock, so that every block's windows share
// a whole block.
void BradleyLevels(const BlockRow& row, int percent, std::uint8_t* bits, std::uint8_t* pixels);

} // namespace localblocks
