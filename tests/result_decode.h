#pragma once

// Readers of the result's files that share no code with the writers: libspng
// for PNG, libtiff for TIFF, and BMP and PBM read by hand. Each gives the
// pixels as a 24-bit bitmap of black and white and fails the test on a file
// that is not a result's.

#include <spng.h>
#include <sys/mman.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bitmap.h"
#include "formats/write/result.h"

namespace decode {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t Little(const Bytes& file, std::size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | file.at(at + i);
    return value;
}

// A bitmap of width x height whose pixel (x, y) is white where white(x, y).
template <class White>
TBitmap Picture(int width, int height, White white)
{
    TBitmap bitmap;
    bitmap.WriteRows(width, height, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x)
            std::memset(row + 3 * x, white(x, y) ? 255 : 0, 3);
    });
    return bitmap;
}

// Bit x of a row packed eight pixels a byte, the leftmost in the high bit.
inline bool Bit(const std::uint8_t* row, int x)
{
    return (row[x / 8] >> (7 - x % 8) & 1) != 0;
}

// libspng's reading, as 8-bit grey.
inline TBitmap Png(const Bytes& file)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> png(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(png.get(), file.data(), file.size());
    spng_ihdr header{};
    EXPECT_EQ(spng_get_ihdr(png.get(), &header), 0);
    EXPECT_EQ(header.bit_depth, 1);
    EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_GRAYSCALE);
    Bytes grey(std::size_t{header.width} * header.height);
    EXPECT_EQ(spng_decode_image(png.get(), grey.data(), grey.size(), SPNG_FMT_G8, 0), 0);
    return Picture(static_cast<int>(header.width), static_cast<int>(header.height),
                   [&](int x, int y) { return grey[y * header.width + x] == 255; });
}

// A BMP file of 1 bit a pixel, bottom-up, with the palette it declares.
inline TBitmap Bmp(const Bytes& file)
{
    EXPECT_EQ(Little(file, 0, 2), 0x4D42u);
    EXPECT_EQ(Little(file, 28, 2), 1u);
    const int width = static_cast<int>(Little(file, 18, 4));
    const int height = static_cast<int>(Little(file, 22, 4));
    const std::size_t pixels = Little(file, 10, 4);
    const std::size_t stride = (static_cast<std::size_t>(width) + 31) / 32 * 4;
    const std::size_t palette = 14 + Little(file, 14, 4);
    EXPECT_EQ(file.size(), pixels + stride * static_cast<std::size_t>(height));
    return Picture(width, height, [&](int x, int y) {
        const std::size_t row = pixels + stride * static_cast<std::size_t>(height - 1 - y);
        return file.at(palette + 4 * Bit(file.data() + row, x)) == 255;
    });
}

// A raw PBM file whose header is "P4\n<width> <height>\n"; 1 is black.
inline TBitmap Pbm(const Bytes& file)
{
    int width = 0, height = 0, headerSize = 0;
    const std::string text(file.begin(),
                           file.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(file.size(), 40)));
    EXPECT_EQ(std::sscanf(text.c_str(), "P4\n%d %d\n%n", &width, &height, &headerSize), 2);
    EXPECT_EQ(text[static_cast<std::size_t>(headerSize) - 1], '\n');
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
    EXPECT_EQ(file.size(), headerSize + stride * static_cast<std::size_t>(height));
    return Picture(width, height, [&](int x, int y) {
        return !Bit(file.data() + headerSize + stride * static_cast<std::size_t>(y), x);
    });
}

// libtiff's reading through a file in memory, row by row.
struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

inline std::unique_ptr<TIFF, TiffClose> OpenTiff(const Bytes& file)
{
    const int fd = memfd_create("result.tif", 0);
    EXPECT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    lseek(fd, 0, SEEK_SET);
    return std::unique_ptr<TIFF, TiffClose>(TIFFFdOpen(fd, "result.tif", "r")); // closes fd
}

inline std::uint32_t TiffField(TIFF* tiff, ttag_t tag)
{
    std::uint32_t value = 0;
    std::uint16_t shortValue = 0;
    if (tag == TIFFTAG_IMAGEWIDTH || tag == TIFFTAG_IMAGELENGTH || tag == TIFFTAG_ROWSPERSTRIP) {
        EXPECT_EQ(TIFFGetField(tiff, tag, &value), 1) << tag;
        return value;
    }
    EXPECT_EQ(TIFFGetField(tiff, tag, &shortValue), 1) << tag;
    return shortValue;
}

inline TBitmap Tiff(const Bytes& file)
{
    const auto tiff = OpenTiff(file);
    EXPECT_TRUE(tiff);
    if (!tiff)
        return {};
    EXPECT_EQ(TiffField(tiff.get(), TIFFTAG_BITSPERSAMPLE), 1u);
    EXPECT_EQ(TiffField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL), 1u);
    EXPECT_EQ(TiffField(tiff.get(), TIFFTAG_COMPRESSION), unsigned{COMPRESSION_CCITTFAX4});
    EXPECT_EQ(TiffField(tiff.get(), TIFFTAG_PHOTOMETRIC), unsigned{PHOTOMETRIC_MINISWHITE});
    EXPECT_EQ(TiffField(tiff.get(), TIFFTAG_FILLORDER), unsigned{FILLORDER_MSB2LSB});
    const auto width = static_cast<int>(TiffField(tiff.get(), TIFFTAG_IMAGEWIDTH));
    const auto height = static_cast<int>(TiffField(tiff.get(), TIFFTAG_IMAGELENGTH));
    std::vector<Bytes> rows(static_cast<std::size_t>(height),
                            Bytes(static_cast<std::size_t>(TIFFScanlineSize(tiff.get()))));
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(TIFFReadScanline(tiff.get(), rows[y].data(), static_cast<std::uint32_t>(y), 0), 1);
    EXPECT_FALSE(TIFFReadDirectory(tiff.get())); // one page
    return Picture(width, height, [&](int x, int y) { return !Bit(rows[y].data(), x); });
}

// The resolution each file states, read as its own reader reads it.

// The pHYs chunk's, which must be in pixels a metre; nothing without one.
inline std::optional<TResolution> PngResolution(const Bytes& file)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> png(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(png.get(), file.data(), file.size());
    spng_phys phys{};
    const int error = spng_get_phys(png.get(), &phys);
    if (error == SPNG_ECHUNKAVAIL)
        return std::nullopt;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(phys.unit_specifier, 1);
    return TResolution{phys.ppu_x, phys.ppu_y};
}

inline TResolution BmpResolution(const Bytes& file)
{
    return {Little(file, 38, 4), Little(file, 42, 4)};
}

// The three tags as libtiff gives them.
struct TiffDensity {
    std::uint16_t unit = 0; // RESUNIT_INCH or RESUNIT_CENTIMETER
    float x = 0, y = 0;
    bool operator==(const TiffDensity&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TiffDensity& d)
{
    const char* unit = d.unit == RESUNIT_INCH ? " dpi" : d.unit == RESUNIT_CENTIMETER ? " dpcm" : " of no unit";
    return out << d.x << " x " << d.y << unit;
}

inline TiffDensity TiffResolution(const Bytes& file)
{
    const auto tiff = OpenTiff(file);
    TiffDensity density;
    EXPECT_TRUE(tiff && TIFFGetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &density.unit) == 1 &&
                TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &density.x) == 1 &&
                TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &density.y) == 1);
    return density;
}

inline TBitmap File(ResultFormat format, const Bytes& file)
{
    switch (format) {
    case ResultFormat::Png: return Png(file);
    case ResultFormat::Bmp: return Bmp(file);
    case ResultFormat::Tiff: return Tiff(file);
    case ResultFormat::Pbm: break;
    }
    return Pbm(file);
}

} // namespace decode
