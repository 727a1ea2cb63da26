#pragma once

// Test pictures: plain 24-bit BMP files written from a bitmap, and bitmaps
// with patterns that binarize to something other than all black or white.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_writer.h"
#include "core/bitmap.h"

inline void WriteBmp(const std::string& path, const TBitmap& bitmap)
{
    bmptest::BmpFields f;
    f.width = bitmap.GetWidth();
    f.height = bitmap.GetHeight();
    for (int y = f.height - 1; y >= 0; --y) { // bottom row first, each padded to 4 bytes
        f.pixels.insert(f.pixels.end(), bitmap.GetScanline(y), bitmap.GetScanline(y) + 3 * f.width);
        f.pixels.resize((f.pixels.size() + 3) & ~std::size_t{3});
    }
    const bmptest::Bytes file = bmptest::WriteBmp(f);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
}

// A 24-bit BMP file of black pixels, however large, written at once: its
// headers, then a hole of the pixel data's size. Returns the file's size.
inline std::uint64_t WriteBlackBmp(const std::string& path, int width, int height)
{
    bmptest::BmpFields f;
    f.width = width;
    f.height = height;
    bmptest::Bytes headers = bmptest::WriteBmp(f);
    const std::uint64_t size = headers.size() + (3 * std::uint64_t(width) + 3) / 4 * 4 * std::uint64_t(height);
    bmptest::Put32(headers, 2, static_cast<std::uint32_t>(size));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(headers.data()), static_cast<std::streamsize>(headers.size()));
    std::filesystem::resize_file(path, size);
    return size;
}

// Smooth colour waves: every threshold splits them into black and white areas.
inline TBitmap Waves(int width, int height)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = bitmap.GetScanline(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin((x + y) / 53.0));
            pixel[1] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin(y / 37.0 + std::cos(x / 61.0)));
            pixel[2] = static_cast<std::uint8_t>(127.5 + 127.5 * std::sin(x / 41.0));
        }
    return bitmap;
}

// Dark noise: binarized at small thresholds it is neither black nor white.
inline TBitmap DarkNoise(int width, int height, unsigned seed)
{
    TBitmap bitmap;
    bitmap.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x) {
            seed = seed * 1103515245u + 12345u;
            bitmap.GetScanline(y)[x] = static_cast<std::uint8_t>((seed >> 16) % 16);
        }
    return bitmap;
}

inline bool SamePixels(const TBitmap& a, const TBitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        if (!std::equal(a.GetScanline(y), a.GetScanline(y) + 3 * a.GetWidth(), b.GetScanline(y)))
            return false;
    return true;
}
