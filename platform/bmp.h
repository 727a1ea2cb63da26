#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/bitmap.h"

// Decodes the bytes of a BMP file into a 24-bit bitmap. Raises Exception with
// a sentence that starts with fileName and says what is wrong.
TBitmap ReadBmp(std::span<const std::uint8_t> bytes, std::string_view fileName);
