#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/bitmap.h"
#include "core/bytesource.h"
#include "core/memorybudget.h"

// The most pixels (width x height) a BMP file may hold to be loaded:
// 2^28 = 268,435,456, e.g. 16384 x 16384, 768 MiB as a 24-bit bitmap.
inline constexpr std::uint64_t kBmpMaxPixels = std::uint64_t{1} << 28;

// Decodes a BMP file into a 24-bit bitmap, reading from source only what it
// needs: the headers first, checked against the file's size, then the pixel
// data (uncompressed rows straight into the bitmap; compressed data whole).
// Once the headers give the picture's size, and before anything is
// allocated for its pixels, it asks check, which may refuse the picture.
// Raises Exception with a sentence that starts with fileName and says what
// is wrong; nothing is allocated by a size field before it is checked
// against kBmpMaxPixels and against the bytes present (RLE data may end the
// picture early, leaving the rest black). A source that comes up short (a
// file cut short while it is read) is an Exception too.
TBitmap ReadBmp(ByteSource& source, std::string_view fileName, const PictureCheck& check);

// The same with a lower ceiling on pixels (for tests and fuzzing); one above
// kBmpMaxPixels counts as kBmpMaxPixels.
TBitmap ReadBmp(ByteSource& source, std::string_view fileName, const PictureCheck& check, std::uint64_t maxPixels);

// Decodes the bytes of a whole BMP file held in memory, with no check.
TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName);
TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName, std::uint64_t maxPixels);

// What the headers of a BMP file say about its picture, read from its first
// bytes without the pixel data, for showing a file before it is loaded;
// raises the same Exception as ReadBmp for headers it refuses.
struct BmpInfo {
    int width = 0;
    int height = 0;
    unsigned bitsPerPixel = 0; // 0 for an embedded picture, whose depth is its own
    std::string_view embedded; // "PNG" or "JPEG" when the pixel data is such a picture
};

BmpInfo ReadBmpInfo(ByteSource& source, std::string_view fileName);
