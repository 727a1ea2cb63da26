// Writes starting points for the fuzzers. In FOLDER/bmp, small BMP files of
// the kinds the suite in ../shared has no example of: embedded PNG and JPEG
// pictures, RLE24, 64 bits per pixel, runs that reach past their row, a pixel
// data offset inside the palette, palette pictures without a palette, and
// bit fields with alpha. In FOLDER/picture, PNG files of every colour type,
// of small and large depths, with transparency, interlaced or not, JPEG
// files baseline and progressive, grey and colour, turned by Exif, and TIFF
// files of 1-bit fax codings, grey, palette and colour in strips and tiles,
// in either byte order and as BigTIFF.
// Usage: fuzz_seeds FOLDER
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bmp_writer.h"
#include "encoders.h"
#include "tiff_writer.h"

using namespace bmptest;

namespace {

// Smooth colours, 3 bytes a pixel in the given channel order.
Bytes Gradient(int width, int height, bool rgb)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto r = static_cast<std::uint8_t>(255 * x / width), g = static_cast<std::uint8_t>(255 * y / height);
            const std::uint8_t b = 128;
            pixels.insert(pixels.end(), {rgb ? r : b, g, rgb ? b : r});
        }
    return pixels;
}

Bytes Png(int width, int height)
{
    return EncodeRgbPng(width, height, Gradient(width, height, true));
}

Bytes Jpeg(int width, int height)
{
    return EncodeJpeg(Gradient(width, height, false), width, height, TJPF_BGR, TJSAMP_420);
}

BmpFields Embedded(std::uint32_t compression, int width, int height, Bytes stream)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = 0;
    f.compression = compression;
    f.imageSize = static_cast<std::uint32_t>(stream.size());
    f.pixels = std::move(stream);
    return f;
}

// Runs, a literal run, a delta and the end codes, in 3-byte colours.
BmpFields Rle24()
{
    BmpFields f;
    f.headerSize = 64;
    f.width = 6;
    f.height = 3;
    f.compression = 4;
    f.pixels = {4, 10, 20, 30, 0, 0,                    // a run, end of line
                0, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0,     // a literal run of 3, padded
                0, 2, 1, 1,                             // a delta
                8, 200, 100, 50, 0, 1};                 // a run past the row's end, end of picture
    return f;
}

BmpFields Bits64()
{
    BmpFields f;
    f.width = 3;
    f.height = 2;
    f.bitsPerPixel = 64;
    for (std::uint16_t v : {0, 0, 0, 8192, 8192, 8192, 8192, 8192, 4096, 1024, 65535, 8192, 30000, 100, 0, 8192,
                            2000, 3000, 4000, 8192, 8192, 0, 8192, 0})
        f.pixels.insert(f.pixels.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    return f;
}

// Each row covered to its padded width, as some encoders write it.
BmpFields PaddedRuns(std::uint16_t bits)
{
    BmpFields f;
    f.width = 5;
    f.height = 2;
    f.bitsPerPixel = bits;
    f.compression = bits == 8 ? 1 : 2;
    f.palette = {{0, 0, 0}, {255, 255, 255}, {200, 30, 30}};
    f.colorsUsed = 3;
    f.pixels = {8, 0x12, 0, 0, 6, 0x21, 0, 3, 0x01, 0x02, 0x01, 0, 0, 1};
    return f;
}

// The palette and the pixels follow the header, but the offset says the
// pixels start right after the header.
BmpFields OffsetInsideThePalette()
{
    BmpFields f;
    f.width = 4;
    f.height = 2;
    f.bitsPerPixel = 8;
    f.colorsUsed = 8;
    for (std::uint8_t i = 0; i < 8; ++i)
        f.pixels.insert(f.pixels.end(), {static_cast<std::uint8_t>(255 - 32 * i), 0, static_cast<std::uint8_t>(32 * i), 0});
    f.pixels.insert(f.pixels.end(), {0, 1, 2, 3, 4, 5, 6, 7});
    f.pixelOffset = 54;
    return f;
}

// Bit fields with an alpha mask, in a version 5 header: alpha from clear to opaque.
BmpFields Alpha(std::uint16_t bits, std::array<std::uint32_t, 4> masks)
{
    BmpFields f;
    f.headerSize = 124;
    f.width = 4;
    f.height = 2;
    f.bitsPerPixel = bits;
    f.compression = 3;
    f.masks = masks;
    f.pixels = PackRows({{masks[3], masks[0] | masks[3], 0x5555'5555u & (bits == 16 ? 0xFFFF : ~0u), masks[1]},
                         {masks[2], 0xFFFF'FFFFu >> (32 - bits), 0, masks[0] | (masks[3] & 0x8888'8888u)}},
                        bits);
    return f;
}

BmpFields NoPalette(std::uint16_t bits)
{
    BmpFields f;
    f.width = 8;
    f.height = 2;
    f.bitsPerPixel = bits;
    f.pixels = PackRows({{0, 1, 2, 3, 0, 1, 2, 3}, {3, 2, 1, 0, 3, 2, 1, 0}}, bits);
    return f;
}

// Rows of any bytes are a picture of any colour type and depth, once a
// palette has an entry for every index; with comment, a compressed text
// chunk before the pixel data, which the reader passes over.
Bytes PngOf(std::uint8_t colourType, std::uint8_t depth, bool interlaced, bool transparency = false,
            std::string comment = {})
{
    constexpr int width = 11, height = 6;
    static constexpr int channels[] = {1, 0, 3, 1, 2, 0, 4};
    const std::size_t rowBytes = (std::size_t(width) * channels[colourType] * depth + 7) / 8;
    Bytes data(rowBytes * height);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    std::vector<Rgb> palette;
    spng_trns trns{};
    if (colourType == SPNG_COLOR_TYPE_INDEXED) {
        for (unsigned i = 0; i < 1u << depth; ++i)
            palette.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(255 - i), 90});
        trns.n_type3_entries = std::min(8u, 1u << depth);
        for (unsigned i = 0; i < trns.n_type3_entries; ++i)
            trns.type3_alpha[i] = static_cast<std::uint8_t>(i * 32);
    }
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = depth;
    ihdr.color_type = colourType;
    ihdr.interlace_method = interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    return EncodePng(ihdr, data, palette, std::move(comment), transparency ? &trns : nullptr);
}

Bytes JpegOf(int subsampling, int flags, int format = TJPF_BGR)
{
    constexpr int width = 19, height = 11;
    Bytes pixels = Gradient(width, height, false);
    if (format == TJPF_GRAY)
        pixels.resize(std::size_t(width) * height);
    return EncodeJpeg(pixels, width, height, format, subsampling, flags);
}

void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void Write(const std::filesystem::path& folder, const char* name, const BmpFields& fields)
{
    Write(folder / name, WriteBmp(fields));
}

void WritePictures(const std::filesystem::path& folder)
{
    Write(folder / "grey1.png", PngOf(SPNG_COLOR_TYPE_GRAYSCALE, 1, false));
    Write(folder / "grey16-interlaced.png", PngOf(SPNG_COLOR_TYPE_GRAYSCALE, 16, true));
    Write(folder / "grey-alpha8.png", PngOf(SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, false));
    Write(folder / "rgb8-interlaced.png", PngOf(SPNG_COLOR_TYPE_TRUECOLOR, 8, true));
    Write(folder / "rgb16.png", PngOf(SPNG_COLOR_TYPE_TRUECOLOR, 16, false));
    Write(folder / "rgb8-commented.png", PngOf(SPNG_COLOR_TYPE_TRUECOLOR, 8, false, false, "a comment"));
    Write(folder / "palette2-transparent-interlaced.png", PngOf(SPNG_COLOR_TYPE_INDEXED, 2, true, true));
    Write(folder / "palette8-transparent.png", PngOf(SPNG_COLOR_TYPE_INDEXED, 8, false, true));
    Write(folder / "rgba16-interlaced.png", PngOf(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, true));
    Write(folder / "baseline420.jpg", JpegOf(TJSAMP_420, 0));
    Write(folder / "baseline422-turned-left.jpg", WithExif(JpegOf(TJSAMP_422, 0), 6));
    Write(folder / "grey.jpg", JpegOf(TJSAMP_GRAY, 0, TJPF_GRAY));
    Write(folder / "progressive444-transposed.jpg", WithExif(JpegOf(TJSAMP_444, TJFLAG_PROGRESSIVE), 5, false));
    Write(folder / "progressive-grey-upside-down.jpg",
          WithExif(JpegOf(TJSAMP_GRAY, TJFLAG_PROGRESSIVE, TJPF_GRAY), 3));
}

// Small TIFF files, each a coding or layout of its own.
void WriteTiffs(const std::filesystem::path& folder)
{
    using tifftest::Kind;
    const Kind kinds[] = {
        {"group4", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4},
        {"group3", 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX3},
        {"bilevel-packbits", 1, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_PACKBITS},
        {"grey-lzw-tiled", 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_LZW, true},
        {"grey16-alpha", 16, 2, PHOTOMETRIC_MINISWHITE, COMPRESSION_NONE, false, true},
        {"palette4-deflate", 4, 1, PHOTOMETRIC_PALETTE, COMPRESSION_ADOBE_DEFLATE},
        {"rgb-jpeg-tiled", 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, true},
        {"rgba-lzw", 8, 4, PHOTOMETRIC_RGB, COMPRESSION_LZW, false, true},
    };
    for (const Kind& kind : kinds)
        tifftest::WriteTiff(kind, (folder / (std::string(kind.name) + ".tif")).string());
    const Kind rgb16{"rgb16", 16, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE};
    tifftest::WriteTiff(rgb16, (folder / "rgb16-big-endian.tif").string(), "wb");
    tifftest::WriteTiff(rgb16, (folder / "rgb16-bigtiff.tif").string(), "w8");
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "bmp";
    std::filesystem::create_directories(folder);
    Write(folder, "png.bmp", Embedded(5, 9, 5, Png(9, 5)));
    Write(folder, "jpeg.bmp", Embedded(4, 17, 9, Jpeg(17, 9)));
    Write(folder, "rle24.bmp", Rle24());
    Write(folder, "bits64.bmp", Bits64());
    Write(folder, "rle8-padded-runs.bmp", PaddedRuns(8));
    Write(folder, "rle4-padded-runs.bmp", PaddedRuns(4));
    Write(folder, "offset-inside-palette.bmp", OffsetInsideThePalette());
    Write(folder, "no-palette-2bit.bmp", NoPalette(2));
    Write(folder, "no-palette-8bit.bmp", NoPalette(8));
    Write(folder, "argb32.bmp", Alpha(32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
    Write(folder, "argb4444.bmp", Alpha(16, {0xF00, 0xF0, 0xF, 0xF000}));
    std::filesystem::create_directories(folder.parent_path() / "picture");
    WritePictures(folder.parent_path() / "picture");
    WriteTiffs(folder.parent_path() / "picture");
    return 0;
}
