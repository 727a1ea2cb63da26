#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/bitmap.h"

// The most pixels (width x height) a BMP file may hold to be loaded:
// 2^28 = 268,435,456, e.g. 16384 x 16384, 768 MiB as a 24-bit bitmap.
inline constexpr std::uint64_t kBmpMaxPixels = std::uint64_t{1} << 28;

// Decodes the bytes of a whole BMP file into a 24-bit bitmap. Raises
// Exception with a sentence that starts with fileName and says what is wrong;
// nothing is allocated by a size field before it is checked against
// kBmpMaxPixels and, for uncompressed data, against the bytes present (RLE
// data may end the picture early, leaving the rest black).
TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName);

// The same with a lower ceiling on pixels (for tests and fuzzing); one above
// kBmpMaxPixels counts as kBmpMaxPixels.
TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName, std::uint64_t maxPixels);

// What the headers of a BMP file say about its picture, read without decoding
// the pixel data; raises the same Exception as ReadBmp for headers it refuses.
struct BmpInfo {
    int width = 0;
    int height = 0;
    unsigned bitsPerPixel = 0; // 0 for an embedded picture, whose depth is its own
    std::string_view embedded; // "PNG" or "JPEG" when the pixel data is such a picture
};

BmpInfo ReadBmpInfo(std::span<const std::uint8_t> bytes, std::string_view fileName);
