#pragma once

// Test pictures: plain 24-bit BMP files written from a bitmap, and bitmaps
// with patterns that binarize to something other than all black or white.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bitmap.h"

inline void WriteBmp(const std::string& path, const TBitmap& bitmap)
{
    const int width = bitmap.GetWidth(), height = bitmap.GetHeight();
    const std::uint32_t stride = (3 * width + 3) & ~3u;
    const std::uint32_t pixels = stride * height;
    std::vector<std::uint8_t> file(54 + pixels, 0);
    auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put(2, 54 + pixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, pixels, 4);
    for (int y = 0; y < height; ++y) // bottom row first
        std::copy_n(bitmap.GetScanline(height - 1 - y), 3 * width, file.begin() + 54 + stride * y);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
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
