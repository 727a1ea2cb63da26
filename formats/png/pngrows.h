#pragma once

// Rows of a PNG stream as it stores them (packed samples of 1, 2 or 4 bits,
// 8-bit samples, big-endian 16-bit samples) widened to blue-green-red pixels
// of a bitmap.

#include <array>
#include <cstdint>
#include <vector>

#include "formats/bmp/rowkernels.h"

namespace formats {

// What the widening needs of a stream's header, palette and transparency.
struct PngColours {
    std::uint8_t colourType = 0; // as the header gives it: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
    std::uint8_t depth = 8;      // bits a sample: 1, 2, 4, 8 or 16
    // Red, green, blue, alpha of each palette index; black and opaque beyond the palette.
    std::array<std::array<std::uint8_t, 4>, 256> palette{};
    bool hasKey = false;                  // a grey or RGB colour that is transparent (tRNS)
    std::array<std::uint16_t, 3> key{};   // its samples, red, green, blue (all three grey)
    bool transparency = true;             // alpha and the key laid over white, or ignored
    bool round16 = true;                  // 16-bit samples rounded to 8 bits, or their high byte

    PngColours()
    {
        for (auto& entry : palette)
            entry = {0, 0, 0, 255};
    }
};

// 8-bit RGB with nothing to lay over white: libspng decodes it as the bitmap
// stores it but for the order of red and blue.
bool IsPlainRgb8(const PngColours& colours);

// Turns 3-byte RGB pixels into BGR ones in place.
void SwapRedBlue(std::uint8_t* row, int width);
// The same, one pixel at a time: what the vector code is checked against.
void SwapRedBlueReference(std::uint8_t* row, int width);

// Widens rows of one stream. Palette pictures and grey ones of up to 8 bits
// go through tables made once: a byte of 1-, 2- or 4-bit samples gives its
// 8, 4 or 2 ready pixels with one lookup.
class PngRowWidener {
public:
    explicit PngRowWidener(const PngColours& colours);

    // Writes the first 3 * width bytes of out from a row of the stream.
    void operator()(const std::uint8_t* row, std::uint8_t* out, int width) const;

private:
    void Indexed(const std::uint8_t* row, std::uint8_t* out, int width) const;
    template <int Channels, bool Wide>
    void Samples(const std::uint8_t* row, std::uint8_t* out, int width) const;

    PngColours colours_;
    std::array<std::array<std::uint8_t, 4>, 256> bgr_{}; // of each index or grey level, over white
    PaletteTables tables_{};                             // the same, as the vector lookup takes them
    std::vector<std::uint8_t> byteTable_;                // pixels of each byte of packed samples
};

} // namespace formats
