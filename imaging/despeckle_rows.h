#pragma once

// The despeckle's row kernel, on the widest vector instructions the machine
// has (the header has none of them).

#include <cstddef>
#include <cstdint>

namespace despecklerows {

// One bit a pixel of the width pixels of row (3 bytes each), the lowest of
// each 64-bit word first, set where the pixel is black (0, 0, 0); words
// holds (width + 63) / 64 words, the bits past width clear.
void BlackBits(const std::uint8_t* row, std::uint64_t* words, std::size_t width);

} // namespace despecklerows
