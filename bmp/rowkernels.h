#pragma once

// The row loop of the reader that runs as vector code: 4-byte pixels
// narrowed to their first 3 bytes (blue, green, red), width pixels from src
// to dst, and nothing written past them.
//
// Palette and 16-bit rows stay scalar (rows.cpp): on the machines measured,
// a vector gather of their colours was slower than one lookup a pixel.

#include <cstddef>
#include <cstdint>

namespace bmp {

void NarrowPixels32(const std::uint8_t* src, std::uint8_t* dst, std::size_t width);

// The same, one pixel at a time: what the vector code must give on every
// target and at every width.
void NarrowPixels32Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width);

} // namespace bmp
