#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/bitmap.h"

// The formats a binarization's result is written in, by the window's save
// and by the command line alike.
enum class ResultFormat { Png, Bmp, Tiff, Pbm };

// The whole file of a result, a non-empty bitmap whose every pixel is
// (0, 0, 0) or (255, 255, 255), in format: a PNG file of 1-bit grey, a BMP
// file of 1 bit a pixel, a TIFF file of 1 bit compressed with CCITT Group 4, a
// raw PBM file. The same picture gives the same bytes on every run and
// machine. Raises Exception with a sentence that starts with fileName when
// the picture cannot be held in that format, std::bad_alloc when memory runs
// out.
std::vector<std::uint8_t> EncodeResult(ResultFormat format, const TBitmap& result, std::string_view fileName);

// The format of a file's name by its suffix, in any case: .png, .bmp, .tif or
// .tiff, .pbm; nothing for any other name.
std::optional<ResultFormat> ResultFormatOfName(std::string_view fileName);

// The format of its name as a user types it: "png", "bmp", "tiff" (or
// "tif"), "pbm", in any case; nothing for any other word.
std::optional<ResultFormat> ResultFormatNamed(std::string_view kind);

// The suffix a file of the format gets, without its dot: "png", "bmp",
// "tif", "pbm".
std::string_view ResultSuffix(ResultFormat format);
