#pragma once

// Kinds of picture and document file this program does not read, told by
// their first bytes, so that a message can name what a file is.

#include <string_view>

#include "formats/bmp/format.h"

namespace formats {

// The kind's usual name ("GIF", "WebP", "JPEG 2000", "HEIF", "AVIF", "PDF",
// ...) when head, a file's first bytes, starts as such a file does; empty
// otherwise, and for the kinds ReadPicture reads.
std::string_view UnreadKind(Bytes head);

} // namespace formats
