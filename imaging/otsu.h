#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bitmap.h"

// How many pixels have each luminance: entry L counts the pixels whose
// PixelLuma is L (0 to 254; 255 never occurs).
using LumaHistogram = std::array<std::uint64_t, 255>;

// The luminance histogram of every pixel of picture, on the widest vector
// instructions the machine has, the rows of a big picture shared out between
// threads as BinarizeBitmap shares them. An empty picture gives all zeros.
LumaHistogram HistogramOfLuma(const TBitmap& picture);

// Adds the luminances of the width pixels of row (3 bytes each, blue,
// green, red) to histogram, on the widest vector instructions the machine
// has. Reads no byte outside the row; the row needs no alignment.
void AddRowToHistogram(const std::uint8_t* row, std::size_t width, LumaHistogram& histogram);

// The same histogram, pixel by pixel with PixelLuma: the plain form that the
// vector one is checked and measured against.
LumaHistogram HistogramOfLumaReference(const TBitmap& picture);

// Otsu's threshold: the t in 0..248 that maximises the between-class
// variance of the pixels with luminance L <= t (black) and those with L > t
// (white), decided exactly, ties to the smallest t. Returns fallback (the
// caller's current threshold) when no t in 0..248 splits the pixels into
// two classes: a picture of one luminance only, one whose luminances all
// lie above 248, or no pixels at all.
int OtsuThreshold(const LumaHistogram& histogram, int fallback);

// OtsuThreshold over HistogramOfLuma(picture).
int OtsuThreshold(const TBitmap& picture, int fallback);
