#pragma once

// Inner parts of the picture readers: PNG and JPEG streams, as files of their
// own or embedded in a BMP file, shared by the reader's source files only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/bmp/format.h"
#include "core/bitmap.h"
#include "core/memorybudget.h"

namespace formats {

// How each kind of stream starts: a PNG file's signature, and a JPEG file's
// start-of-image marker with the first byte of the marker after it.
inline constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
inline constexpr std::array<std::uint8_t, 3> kJpegStart{0xFF, 0xD8, 0xFF};
// A TIFF file's byte order and version: classic TIFF (42) and BigTIFF (43),
// little-endian ("II") or big-endian ("MM").
inline constexpr std::array<std::array<std::uint8_t, 4>, 4> kTiffStarts{{
    {'I', 'I', 42, 0}, {'M', 'M', 0, 42}, {'I', 'I', 43, 0}, {'M', 'M', 0, 43}}};

// Whether bytes start with start.
template <std::size_t N>
bool StartsWith(Bytes bytes, const std::array<std::uint8_t, N>& start)
{
    return bytes.size() >= N && std::equal(start.begin(), start.end(), bytes.begin());
}

// The size in pixels a stream's picture is expected to have.
struct StreamSize {
    int width = 0;
    int height = 0;
};

// A channel of 8 bits laid over white paper by alpha, rounded to nearest:
// how every reader lays a picture's transparency.
inline std::uint8_t OverWhite(unsigned channel, unsigned alpha)
{
    return static_cast<std::uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Whether bytes start as a TIFF file does.
inline bool IsTiff(Bytes bytes)
{
    return std::any_of(kTiffStarts.begin(), kTiffStarts.end(), [&](const auto& start) { return StartsWith(bytes, start); });
}

// Where a stream comes from, which decides its messages and its rules. An
// embedded picture is read as it always was: 16-bit samples by their high
// byte, transparency ignored, no turning by Exif; it must have the size its
// BMP header gives. A file of its own is read as a photo viewer shows it:
// 16-bit samples rounded, transparency over white, turned upright.
struct StreamOrigin {
    const std::string& fileName;
    const PictureCheck& check;
    std::uint64_t fileBytesHeld = 0; // counted in what check is asked
    // The size the BMP header around an embedded picture gives; none for a file of its own.
    std::optional<StreamSize> embeddedIn;
    bool Embedded() const { return embeddedIn.has_value(); }
};

TBitmap DecodePng(Bytes stream, const StreamOrigin& origin);
TBitmap DecodeJpeg(Bytes stream, const StreamOrigin& origin);
// A TIFF file's first page; a TIFF stream is never embedded.
TBitmap DecodeTiff(Bytes stream, const StreamOrigin& origin);

// A stream's picture at most kBmpMaxPixels, refused as a BMP file's is;
// an embedded one's size must be its BMP header's.
void CheckStreamSize(const char* kind, std::uint64_t width, std::uint64_t height, const StreamOrigin& origin);

// The most progressive scans of a JPEG picture are allowed to cost, in
// passes over all its blocks: real encoders write about a dozen scans that
// cost a few passes together.
inline constexpr std::uint64_t kJpegMaxPasses = 20;

} // namespace formats
