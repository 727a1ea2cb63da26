#pragma once

#include <cstddef>
#include <cstdint>

// One row of 3-byte pixels (blue, green, red) widened to 32-bit pixels
// 0xFFRRGGBB, in the machine's own byte order: the form a window's raster
// painter draws as it stands. The width pixels of source go into the first
// width words of result, on the widest vector instructions the machine has.
// Reads and writes nothing outside them; neither row needs any alignment,
// and the rows must not overlap.
void BgrToRgb32(const std::uint8_t* source, std::uint32_t* result, std::size_t width);

// The same, one pixel at a time: what the vector code must give on every
// target and at every width.
void BgrToRgb32Reference(const std::uint8_t* source, std::uint32_t* result, std::size_t width);

// Columns first to first + width of one row magnified factor times (each
// pixel repeated factor times), widened as above into the first width words
// of result: what a pane zoomed in shows of the row. Reads only the pixels
// those columns show.
void BgrToRgb32Magnified(const std::uint8_t* source, std::size_t first, std::size_t width, int factor,
                         std::uint32_t* result);
