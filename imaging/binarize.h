#pragma once

#include <cstdint>
#include <memory>

#include "platform/bitmap.h"

// Luminance of a pixel with the BT.601 weights 0.299, 0.587 and 0.114 taken
// as the doubles nearest to them, truncated toward zero. Written over 2^56
// those doubles are exact integers, so the sum is formed exactly in 64 bits.
// The doubles add up to a little less than 1: a grey (v, v, v) gives v - 1.
constexpr int PixelLuma(std::uint8_t blue, std::uint8_t green, std::uint8_t red)
{
    const std::uint64_t sum = red * std::uint64_t{21545220617340452} +
                              green * std::uint64_t{42297807700263696} +
                              blue * std::uint64_t{8214565720323785};
    return static_cast<int>(sum >> 56);
}

// A new bitmap of the source's size in which every pixel is black (0, 0, 0)
// where its luminance is at most threshold and white (255, 255, 255) where
// it is above. Any threshold is accepted; the source is only read.
std::unique_ptr<TBitmap> BinarizeBitmap(const TBitmap& source, int threshold);
