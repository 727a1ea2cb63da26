#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/bitmap.h"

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

// The same luminance test in 32-bit integers, as the vector kernel makes it.
// The 2^56 weights are 299, 587 and 114 thousandths less tiny amounts in the
// ratio 108 : 304 : -37, so with s = 299 r + 587 g + 114 b the luminance is
// (s - c) / 1000, where c = 1 if 108 r + 304 g - 37 b > 0 and 0 otherwise.
// A pixel is therefore white at threshold t exactly when s - c >= 1000 (t + 1).
// c only matters where s equals 1000 (t + 1); there, eliminating blue,
// 108 r + 304 g - 37 b > 0 becomes 187 r + 451 g > 296 (t + 1).
namespace luma32 {
inline constexpr int kRed = 299;
inline constexpr int kGreen = 587;
inline constexpr int kBlue = 114;
inline constexpr int kScale = 1000;
inline constexpr int kTieRed = 187;
inline constexpr int kTieGreen = 451;
inline constexpr int kTieScale = 296;
// c's own test, 108 r + 304 g - 37 b > 0, for code that needs the luminance itself.
inline constexpr int kCarryRed = 108;
inline constexpr int kCarryGreen = 304;
inline constexpr int kCarryBlue = 37;
} // namespace luma32

// A new bitmap of the source's size in which every pixel is black (0, 0, 0)
// where its luminance is at most threshold and white (255, 255, 255) where
// it is above. Any threshold is accepted; the source is only read. Runs on
// the widest vector instructions the machine has, one BinarizeRow a row, the
// rows of a big picture shared out between threads (core/pool.h).
std::unique_ptr<TBitmap> BinarizeBitmap(const TBitmap& source, int threshold);

// BinarizeBitmap's result made in the bitmap's own pixels, for a caller
// done with the picture: a block of the result's own would be fresh memory,
// which the system clears page by page on its first touch, and for a big
// picture that costs more than binarizing it. Each row goes through a row of
// its thread's own, as the row kernel cannot work in place, and is copied
// back while still in the cache. The resolution stays.
void BinarizeInPlace(TBitmap& bitmap, int threshold);

// One row of BinarizeBitmap: the width pixels of source (3 bytes each, blue,
// green, red) binarized at threshold into the first 3 * width bytes of
// result, on the widest vector instructions the machine has. Reads and
// writes no byte outside those; neither row needs any alignment. The rows
// must not overlap, not even in place: a vector step writes a few bytes
// past its own pixels before the next step reads them, and the last step
// of a row goes back over pixels already written.
void BinarizeRow(const std::uint8_t* source, std::uint8_t* result, std::size_t width, int threshold);

// The same result, pixel by pixel with PixelLuma on a copy of the source:
// the plain form that the vector kernel is checked and measured against.
std::unique_ptr<TBitmap> BinarizeBitmapReference(const TBitmap& source, int threshold);
