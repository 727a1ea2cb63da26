#pragma once

// Builds BMP files from their fields for the reader's tests: what the suite
// in ../shared does not show (each header size, each bit depth, each error).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/bitmap.h"

namespace bmptest {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

struct BmpFields {
    std::uint32_t headerSize = 40; // 12: core header; 16..64 but 40, 52, 56: OS/2 2.x
    std::int32_t width = 1;
    std::int32_t height = 1; // negative: top-down
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t colorsUsed = 0;
    // Red, green, blue, alpha: inside headers of 52 bytes and more; after a
    // 40-byte header when compression is 3 (three masks) or 6 (four).
    std::array<std::uint32_t, 4> masks{};
    std::vector<Rgb> palette; // 3-byte entries after a core header, 4-byte otherwise
    Bytes pixels;             // the pixel data as stored
    std::optional<std::uint32_t> pixelOffset; // default: right after the palette
};

inline void Put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

inline void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

inline Bytes WriteBmp(const BmpFields& f)
{
    Bytes b(14 + f.headerSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 14, f.headerSize);
    if (f.headerSize == 12) {
        Put16(b, 18, static_cast<std::uint32_t>(f.width));
        Put16(b, 20, static_cast<std::uint32_t>(f.height));
        Put16(b, 22, f.planes);
        Put16(b, 24, f.bitsPerPixel);
    } else {
        Bytes info(std::max<std::size_t>(f.headerSize, 56), 0);
        Put32(info, 4, static_cast<std::uint32_t>(f.width));
        Put32(info, 8, static_cast<std::uint32_t>(f.height));
        Put16(info, 12, f.planes);
        Put16(info, 14, f.bitsPerPixel);
        Put32(info, 16, f.compression);
        Put32(info, 20, f.imageSize);
        Put32(info, 24, 2835);
        Put32(info, 28, 2835);
        Put32(info, 32, f.colorsUsed);
        if (f.headerSize == 52 || f.headerSize == 56 || f.headerSize >= 108)
            for (int i = 0; i < 4; ++i)
                Put32(info, 40 + 4 * i, f.masks[i]);
        std::copy(info.begin() + 4, info.begin() + f.headerSize, b.begin() + 18);
        if (f.headerSize == 40 && (f.compression == 3 || f.compression == 6)) {
            const int count = f.compression == 3 ? 3 : 4;
            for (int i = 0; i < count; ++i) {
                b.resize(b.size() + 4);
                Put32(b, b.size() - 4, f.masks[i]);
            }
        }
    }
    for (const Rgb& c : f.palette) {
        b.push_back(c.b);
        b.push_back(c.g);
        b.push_back(c.r);
        if (f.headerSize != 12)
            b.push_back(0);
    }
    const std::uint32_t offset = f.pixelOffset.value_or(static_cast<std::uint32_t>(b.size()));
    b.resize(std::max<std::size_t>(b.size(), offset), 0);
    b.resize(offset); // an offset inside the headers cuts them
    b.insert(b.end(), f.pixels.begin(), f.pixels.end());
    Put32(b, 10, offset);
    Put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// Packs pixel values of bits each into stored rows padded to 4 bytes; rows are
// given in the order they are stored. Values of 16 and 32 bits are little-endian.
inline Bytes PackRows(const std::vector<std::vector<std::uint32_t>>& rows, unsigned bits)
{
    Bytes out;
    for (const auto& row : rows) {
        Bytes packed((row.size() * bits + 31) / 32 * 4, 0);
        for (std::size_t x = 0; x < row.size(); ++x) {
            const std::uint32_t v = row[x];
            if (bits < 8) {
                const std::size_t bit = x * bits;
                packed[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
            } else {
                for (unsigned i = 0; i < bits / 8; ++i)
                    packed[x * (bits / 8) + i] = static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

inline Rgb PixelAt(const TBitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.GetScanline(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

// Whether bitmap holds exactly these rows, top row first; else its size or
// the first pixel that differs.
inline testing::AssertionResult RowsAre(const TBitmap& bitmap, const std::vector<std::vector<Rgb>>& rowsTopFirst)
{
    const auto height = static_cast<int>(rowsTopFirst.size());
    const int width = rowsTopFirst.empty() ? 0 : static_cast<int>(rowsTopFirst[0].size());
    if (bitmap.GetWidth() != width || bitmap.GetHeight() != height)
        return testing::AssertionFailure() << "the bitmap is " << bitmap.GetWidth() << " x " << bitmap.GetHeight()
                                           << ", not " << width << " x " << height;
    for (int y = 0; y < height; ++y) {
        if (static_cast<int>(rowsTopFirst[y].size()) != width)
            return testing::AssertionFailure() << "expected row " << y << " has " << rowsTopFirst[y].size()
                                               << " pixels, not " << width;
        for (int x = 0; x < width; ++x)
            if (PixelAt(bitmap, x, y) != rowsTopFirst[y][x])
                return testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << PixelAt(bitmap, x, y)
                                                   << ", expected " << rowsTopFirst[y][x];
    }
    return testing::AssertionSuccess();
}

} // namespace bmptest
