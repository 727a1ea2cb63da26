#pragma once

// What the markers of a JPEG stream say before it is decoded: how many scans
// it holds and over which components, and how its Exif data says the picture
// is turned. Read from the bytes alone, every offset checked against them;
// a stream that ends or breaks off early gives what was read up to there,
// and the decoder says what is wrong with it.

#include <array>
#include <cstdint>
#include <optional>

#include "formats/bmp/format.h"

namespace formats {

struct JpegMarkers {
    std::uint64_t scans = 0;
    std::array<std::uint64_t, 256> scansOf{}; // of each component id, the scans that hold it
    int orientation = 1;                      // Exif's, 1 to 8 (1: upright), from the first Exif segment
    std::optional<TResolution> exifResolution; // from the same segment
};

JpegMarkers ReadJpegMarkers(Bytes stream);

// The Orientation tag of IFD0 in the data of an APP1 segment ("Exif\0\0"
// and a TIFF header), or 1 where there is none or it is out of range.
int ExifOrientation(Bytes app1);

// The XResolution, YResolution and ResolutionUnit tags of IFD0 there, where
// they give a density in inches (the unit where it is missing) or in
// centimetres.
std::optional<TResolution> ExifResolution(Bytes app1);

} // namespace formats
