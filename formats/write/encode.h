#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/bitmap.h"

// Files of a binarization's result, a bitmap whose every pixel is black
// (0, 0, 0) or white (255, 255, 255), at one bit a pixel. Each gives the
// whole file's bytes, or raises Exception with a sentence that starts with
// fileName when the picture cannot be held in that format. The bitmap is
// never empty: there is nothing to save of an empty result.

// A BMP file: a 40-byte information header, a palette of black then white,
// rows bottom-up, the bitmap's resolution, else 2835 pixels a metre (72 dpi).
std::vector<std::uint8_t> EncodeBlackAndWhiteBmp(const TBitmap& bitmap, std::string_view fileName);

// A PNG file of 1-bit greyscale, with a pHYs chunk of the bitmap's
// resolution where it has one.
std::vector<std::uint8_t> EncodeBlackAndWhitePng(const TBitmap& bitmap, std::string_view fileName);

// A TIFF file of one page at 1 bit a pixel, compressed with CCITT Group 4,
// 0 for white, with the bitmap's resolution, else 72 dpi (the settings:
// formats/write/tiff.cpp).
std::vector<std::uint8_t> EncodeBlackAndWhiteTiff(const TBitmap& bitmap, std::string_view fileName);

// A raw PBM file (P4): the header "P4\n<width> <height>\n", then the rows
// from the top, 1 for black, each padded to a byte; the format has no
// resolution.
std::vector<std::uint8_t> EncodeBlackAndWhitePbm(const TBitmap& bitmap, std::string_view fileName);

// One row of such a bitmap at one bit a pixel, 1 for white, eight pixels a
// byte with the leftmost in the high bit, as both formats and Qt's
// monochrome images hold it; out takes (width + 7) / 8 bytes, the unused low
// bits of the last byte zero.
void PackBlackAndWhiteRow(const std::uint8_t* row, int width, std::uint8_t* out);

// Every row of such a bitmap packed so into rowAt(y), inverted where the
// format has 1 for black. A big page's rows are packed on the kernels'
// threads, each writing only its own rows: on one thread the packing of a
// 24-megapixel page costs as much as binarizing it.
void PackBlackAndWhiteRows(const TBitmap& bitmap, bool inverted, const std::function<std::uint8_t*(int y)>& rowAt);
