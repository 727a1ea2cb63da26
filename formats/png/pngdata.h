#pragma once

// The pixel data of a PNG stream: its IDAT chunks inflated and their rows
// unfiltered, and the chunks after them checked to IEND. libspng reads those
// of the chunks before the pixel data that this reader uses, picked out here
// (png.cpp); the data itself goes through
// ISA-L's inflater, which on long runs of repeated bytes, the shape of a
// small file that holds a huge picture, is seven times as fast as the zlib
// libspng is built with.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/bitmap.h"
#include "formats/stream.h"

namespace formats {

// What the rows of a stream's pixel data are, from its header.
struct PngRowShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bitsPerPixel = 0; // bits a sample times samples a pixel
    bool interlaced = false;   // Adam7's seven passes
};

// Bytes of one row as the stream stores it, without its filter byte.
std::size_t PngRowBytes(std::uint32_t width, unsigned bitsPerPixel);

// The memory decoding holds beside the bitmap: the inflater, a batch of
// rows, and for an interlaced picture all its rows.
std::uint64_t PngDataBytes(const PngRowShape& shape);

// Rows of the picture together: count of them from row first on, each with
// its samples as the stream stores them, stride bytes after the one before.
struct PngRows {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    const std::uint8_t* samples = nullptr;
    std::size_t stride = 0;
    const std::uint8_t* Row(std::uint32_t i) const { return samples + stride * i; }
};

// Hands the rows of the picture, top to bottom, to rows() a batch at a time,
// so that widening them may be shared out to threads; an interlaced
// picture's rows once all seven passes are in. Raises for a fault in the
// data or the chunks after it.
void DecodePngData(Bytes stream, const PngRowShape& shape, const StreamOrigin& origin,
                   const std::function<void(const PngRows& rows)>& rows);

// The signature and the chunks before the pixel data that libspng is to
// read, as a stream of their own that ends with an empty IDAT chunk: the
// header, the palette and the transparency; and the resolution of the
// first pHYs chunk, read here. Raises for a critical chunk this reader does
// not know, as for one after the data.
struct PngHead {
    std::vector<std::uint8_t> chunks;
    std::optional<TResolution> resolution;
};
PngHead PngHeaderChunks(Bytes stream, const StreamOrigin& origin);

// The message of a fault, by libspng's code for it: png.cpp.
[[noreturn]] void FailPng(int error, const StreamOrigin& origin);

} // namespace formats
