#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the result's writers share: the sentence of a failure and the size of
// a row at one bit a pixel.

// Raises Exception: "fileName: the result cannot be saved: why".
[[noreturn]] void FailToEncode(std::string_view fileName, const std::string& why);

// Bytes of a row of width pixels at one bit a pixel, the last byte padded.
inline std::size_t PackedRowBytes(int width)
{
    return (static_cast<std::size_t>(width) + 7) / 8;
}

// Flips every pixel's bit of a packed row of width pixels, for the formats
// where 1 is black; the padding bits of the last byte stay zero.
void InvertPackedRow(std::uint8_t* row, int width);
