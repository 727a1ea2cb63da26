#pragma once

// The row loops of the reader that run as vector code: pixels looked up in
// a table of colours, and 4-byte pixels narrowed to 3. Each writes width
// pixels of 3 bytes (blue, green, red) at dst and nothing past them. A
// colour is blue | green << 8 | red << 16, its fourth byte 0.

#include <cstddef>
#include <cstdint>

namespace bmp {

// colours[indices[x]]: an 8-bit palette index a pixel; colours has 256.
void LookUpColours8(const std::uint8_t* indices, const std::uint32_t* colours, std::uint8_t* dst,
                    std::size_t width);

// colours[value of x]: a 16-bit little-endian pixel value at values + 2 x;
// colours has 65536.
void LookUpColours16(const std::uint8_t* values, const std::uint32_t* colours, std::uint8_t* dst, std::size_t width);

// The first 3 of each 4 bytes at src.
void NarrowPixels32(const std::uint8_t* src, std::uint8_t* dst, std::size_t width);

// The same, one pixel at a time: what the vector code must give on every
// target and at every width.
void LookUpColoursReference(const std::uint8_t* src, unsigned srcBytes, const std::uint32_t* colours,
                            std::uint8_t* dst, std::size_t width);
void NarrowPixels32Reference(const std::uint8_t* src, std::uint8_t* dst, std::size_t width);

} // namespace bmp
