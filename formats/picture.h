#pragma once

#include <cstdint>
#include <string_view>

#include "core/bitmap.h"
#include "core/bytesource.h"
#include "core/memorybudget.h"

// Decodes a picture file of any kind this program reads, told by its first
// bytes whatever its name: a BMP file (and anything that is no PNG, JPEG or
// TIFF file, which ReadBmp names), a PNG file of any colour type and depth,
// a baseline or progressive JPEG file, grey or colour, or the first page of
// a TIFF file (classic or BigTIFF) that libtiff turns into RGBA. A PNG, JPEG
// or TIFF file is read whole; check is asked first for its bytes, then,
// once the stream's header gives its size, for the picture and what the
// decoder takes. 16-bit samples are rounded to 8 bits, transparency is laid
// over white, and a JPEG picture is turned upright as its Exif orientation
// says. Raises Exception as ReadBmp does, the sentence starting with
// fileName, and LoadCancelled from check's progress.
TBitmap ReadPicture(ByteSource& source, std::string_view fileName, const PictureCheck& check);

// "PNG", "JPEG" or "TIFF" for a file ReadPicture decodes as such a stream, told by
// its first bytes as ReadPicture tells it; empty for anything else.
std::string_view PictureStreamKind(ByteSource& source);

// The most pages TiffPageCount counts: a chain of more is told as this many.
inline constexpr std::uint32_t kMostTiffPagesCounted = 65535;

// How many pages a TIFF file has: the directories (IFDs) of its main chain,
// the chain libtiff walks from the header (sub-directories, such as
// thumbnails, are not pages), counted as far as the chain can be read and
// at most kMostTiffPagesCounted; a loop in the chain ends it. 0 for a file
// that is no TIFF file or whose header cannot be read. Only the header and
// a few bytes of each directory are read, whatever the file's size.
std::uint32_t TiffPageCount(ByteSource& source);
