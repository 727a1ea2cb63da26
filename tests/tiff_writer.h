#pragma once

// TIFF files of a kind written through libtiff, for the tests and the
// fuzzer's seeds: kWidth x kHeight pixels of a pattern that reaches every
// level of the kind's samples, in strips of 5 rows (16 for JPEG) or tiles of
// 16 x 16.

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tifftest {

inline constexpr std::uint32_t kWidth = 37, kHeight = 23; // uneven, so that the last strip and the edge tiles are short

struct Kind {
    const char* name;
    std::uint16_t bits;
    std::uint16_t samples; // with alpha, the last one
    std::uint16_t photometric;
    std::uint16_t compression;
    bool tiled = false;
    bool alpha = false;
    bool separate = false; // planes of one sample each, of 8 bits, in strips
    friend void PrintTo(const Kind& k, std::ostream* out) { *out << k.name; }
};

// Sample s of pixel (x, y), of the kind's depth: a pattern that reaches
// both ends of the range and every level in between.
inline std::uint32_t SampleAt(const Kind& kind, std::uint32_t x, std::uint32_t y, std::uint32_t s)
{
    const std::uint32_t max = (std::uint32_t{1} << kind.bits) - 1;
    return ((x * 7919u + y * 104729u + s * 15485863u) ^ (x * y)) % (max + 1);
}

// A row of the kind, its samples packed as libtiff stores them in memory.
inline std::vector<std::uint8_t> Row(const Kind& kind, std::uint32_t y)
{
    const std::size_t bytes = (std::size_t{kWidth} * kind.samples * kind.bits + 7) / 8;
    std::vector<std::uint8_t> row(bytes);
    for (std::uint32_t x = 0; x < kWidth; ++x)
        for (std::uint32_t s = 0; s < kind.samples; ++s) {
            const std::uint32_t v = SampleAt(kind, x, y, s), at = (x * kind.samples + s) * kind.bits;
            if (kind.bits == 16)
                std::memcpy(&row[at / 8], &v, 2);
            else if (kind.bits == 8)
                row[at / 8] = static_cast<std::uint8_t>(v);
            else
                row[at / 8] |= static_cast<std::uint8_t>(v << (8 - kind.bits - at % 8));
        }
    return row;
}

inline void SetFields(TIFF* tiff, const Kind& kind)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, kind.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, kind.samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, kind.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, kind.compression);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, kind.photometric);
    if (kind.compression == COMPRESSION_JPEG && kind.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (kind.alpha) {
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (kind.photometric == PHOTOMETRIC_PALETTE) {
        std::vector<std::uint16_t> red(1u << kind.bits), green(red.size()), blue(red.size());
        for (std::size_t i = 0; i < red.size(); ++i) {
            red[i] = static_cast<std::uint16_t>(257 * (i * 37 % 256));
            green[i] = static_cast<std::uint16_t>(257 * (255 - i * 11 % 256));
            blue[i] = static_cast<std::uint16_t>(257 * (i * 101 % 256));
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    if (kind.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kind.compression == COMPRESSION_JPEG ? 16 : 5);
    }
}

// Tiles of 16 x 16, those at the right and bottom edges padded.
inline bool WriteTiles(TIFF* tiff, const Kind& kind)
{
    const std::size_t tileRow = (16u * kind.samples * kind.bits + 7) / 8;
    for (std::uint32_t ty = 0; ty < kHeight; ty += 16)
        for (std::uint32_t tx = 0; tx < kWidth; tx += 16) {
            std::vector<std::uint8_t> tile(tileRow * 16);
            for (std::uint32_t y = ty; y < std::min(ty + 16, kHeight); ++y) {
                const std::vector<std::uint8_t> row = Row(kind, y);
                const std::size_t from = tx * kind.samples * kind.bits / 8;
                std::copy_n(row.begin() + static_cast<std::ptrdiff_t>(from), std::min(tileRow, row.size() - from),
                            tile.begin() + static_cast<std::ptrdiff_t>((y - ty) * tileRow));
            }
            if (TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) < 0)
                return false;
        }
    return true;
}

inline bool WritePlanes(TIFF* tiff, const Kind& kind)
{
    for (std::uint16_t s = 0; s < kind.samples; ++s)
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            std::vector<std::uint8_t> plane(kWidth);
            for (std::uint32_t x = 0; x < kWidth; ++x)
                plane[x] = static_cast<std::uint8_t>(SampleAt(kind, x, y, s));
            if (TIFFWriteScanline(tiff, plane.data(), y, s) != 1)
                return false;
        }
    return true;
}

// One page of the kind, with the fields moreFields sets beside the kind's;
// false when libtiff cannot write it.
inline bool WritePage(TIFF* tiff, const Kind& kind, const std::function<void(TIFF*)>& moreFields = {})
{
    SetFields(tiff, kind);
    if (moreFields)
        moreFields(tiff);
    if (kind.tiled)
        return WriteTiles(tiff, kind);
    if (kind.separate)
        return WritePlanes(tiff, kind);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        if (TIFFWriteScanline(tiff, Row(kind, y).data(), y, 0) != 1)
            return false;
    return true;
}

// Writes the file at path, mode "w" (little-endian), "wb" (big-endian) or
// "w8" (BigTIFF), with the fields moreFields sets beside the kind's; false
// when libtiff cannot.
inline bool WriteTiff(const Kind& kind, const std::string& path, const char* mode = "w",
                      const std::function<void(TIFF*)>& moreFields = {})
{
    TIFF* tiff = TIFFOpen(path.c_str(), mode);
    if (!tiff)
        return false;
    const bool written = WritePage(tiff, kind, moreFields);
    TIFFClose(tiff);
    return written;
}

// A file of a page of each kind, in turn, in the main chain of directories.
inline bool WritePages(const std::vector<Kind>& pages, const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    bool written = true;
    for (const Kind& kind : pages)
        written = written && WritePage(tiff, kind) && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    return written;
}

} // namespace tifftest
