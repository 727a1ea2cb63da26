/*
 * Turns rows of PNG samples into blue-green-red pixels, laying transparency over white where the
 * colours ask for it. The constructor works out the pixel of each palette index or low-depth grey
 * level once, then spreads these into tables for 8-bit indices or for whole packed bytes. After
 * that the call operator picks a path by colour type and depth: a table lookup, the loop over
 * samples, or the 16-bit kernel. It changes no member, so rows may be widened in any order.
 */
#include "formats/png/pngrows.h"

#include "formats/bmp/rowkernels.h"

#include <cassert>
#include <cstring>

namespace formats {
namespace {

constexpr std::uint8_t kGrey = 0, kRgb = 2, kPalette = 3, kGreyAlpha = 4, kRgba = 6;

// A channel of 8 bits laid over white by alpha, rounded to nearest.
std::uint8_t OverWhite(unsigned channel, unsigned alpha)
{
    // Adding 127 before dividing by 255 rounds to nearest: channel 0 at alpha 128 gives 32512 /
    // 255 = 127. Alpha 255 returns the channel unchanged, which callers use for opaque pixels.
    return static_cast<std::uint8_t>((channel * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Each 16-bit sample rounded to the nearest of 8 bits: v / 257, which has no
// halves, as 257 is odd.
const std::array<std::uint8_t, 65536>& Rounded16()
{
    // Initialised once, on the first call, even when several threads make it together.
    static const std::array<std::uint8_t, 65536> table = [] {
        std::array<std::uint8_t, 65536> t{};
        // The counter is wider than 16 bits, as it must reach 65536 to end the loop.
        for (unsigned v = 0; v < t.size(); ++v)
            t[v] = static_cast<std::uint8_t>((v + 128) / 257);
        return t;
    }();
    return table;
}

} // namespace

bool IsPlainRgb8(const PngColours& colours)
{
    return colours.colourType == kRgb && colours.depth == 8 && !(colours.hasKey && colours.transparency);
}

// Also finishes the pixels that the vector loop leaves at a row's end, so width may be 0.
void SwapRedBlueReference(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x) {
        const std::uint8_t red = row[3 * x];
        row[3 * x] = row[3 * x + 2];
        row[3 * x + 2] = red;
    }
}

PngRowWidener::PngRowWidener(const PngColours& colours) : colours_(colours)
{
    const unsigned depth = colours.depth;
    if (colours.colourType == kPalette) {
        for (unsigned i = 0; i < 256; ++i) {
            const auto& [r, g, b, a] = colours.palette[i];
            const unsigned alpha = colours.transparency ? a : 255;
            bgr_[i] = {OverWhite(b, alpha), OverWhite(g, alpha), OverWhite(r, alpha), 0};
        }
    } else if (colours.colourType == kGrey && depth <= 8) {
        const unsigned levels = 1u << depth;
        for (unsigned v = 0; v < levels; ++v) {
            const bool keyed = colours.hasKey && colours.transparency && v == colours.key[0];
            // The key is compared with the raw level, before scaling. The division is exact, since
            // 255 is a multiple of 1, 3, 15 and 255: depth 2 gives 0, 85, 170 and 255.
            const auto grey = static_cast<std::uint8_t>(keyed ? 255 : v * 255 / (levels - 1));
            bgr_[v] = {grey, grey, grey, 0};
        }
    }
    if ((colours.colourType == kPalette || colours.colourType == kGrey) && depth == 8) {
        std::array<std::uint8_t, 3 * 256> bgr{};
        for (unsigned i = 0; i < 256; ++i)
            std::memcpy(&bgr[3 * i], bgr_[i].data(), 3);
        tables_ = PaletteTablesOf(bgr.data());
    }
    if ((colours.colourType == kPalette || colours.colourType == kGrey) && depth < 8) {
        const unsigned perByte = 8 / depth, mask = (1u << depth) - 1;
        byteTable_.resize(256 * perByte * 3);
        // The leftmost pixel sits in the highest bits: at depth 2, byte 0x1B holds the levels 0,
        // 1, 2, 3 in that order.
        for (unsigned byte = 0; byte < 256; ++byte)
            for (unsigned k = 0; k < perByte; ++k)
                std::memcpy(&byteTable_[(byte * perByte + k) * 3], bgr_[(byte >> (8 - depth * (k + 1))) & mask].data(),
                            3);
    }
}

// 8-bit indices go through the palette's vector lookup (a tenth of a
// batch's load of 2 to 5 MP pages went to a copy a pixel); packed ones
// through the table of bytes, whose last byte in a row may hold fewer pixels.
void PngRowWidener::Indexed(const std::uint8_t* row, std::uint8_t* out, int width) const
{
    const auto pixels = static_cast<std::size_t>(width);
    if (colours_.depth == 8) {
        ExpandIndices(row, tables_, out, pixels);
        return;
    }
    const std::size_t perByte = 8u / colours_.depth, whole = pixels / perByte, bytes = 3 * perByte;
    for (std::size_t i = 0; i < whole; ++i)
        std::memcpy(out + i * bytes, &byteTable_[row[i] * bytes], bytes);
    // Ten pixels of 1 bit are one whole byte and 2 pixels of the next. Without a remainder
    // row[whole] would lie past the row, so it isn't read.
    if (const std::size_t rest = pixels % perByte)
        std::memcpy(out + whole * bytes, &byteTable_[row[whole] * bytes], 3 * rest);
}

// Grey, grey and alpha, RGB or RGBA samples of 8 or 16 bits.
template <int Channels, bool Wide>
void PngRowWidener::Samples(const std::uint8_t* row, std::uint8_t* out, int width) const
{
    constexpr bool kAlpha = Channels == 2 || Channels == 4;
    constexpr int kSampleBytes = Wide ? 2 : 1;
    const std::array<std::uint8_t, 65536>& rounded = Rounded16();
    const bool keyed = !kAlpha && colours_.hasKey && colours_.transparency;
    const bool overWhite = kAlpha && colours_.transparency;
    // Applied only after the key test, as different 16-bit samples can narrow to the same byte.
    // 0x12FF becomes 0x13 rounded, but 0x12 by its high byte.
    const auto narrow = [&](unsigned v) -> unsigned {
        if constexpr (Wide)
            return colours_.round16 ? rounded[v] : v >> 8;
        return v;
    };
    for (int x = 0; x < width; ++x, row += Channels * kSampleBytes, out += 3) {
        unsigned s[Channels];
        for (int c = 0; c < Channels; ++c) {
            if constexpr (Wide) {
                s[c] = unsigned{row[2 * c]} << 8 | row[2 * c + 1];
            } else {
                s[c] = row[c];
            }
        }
        // Grey fills all three channels from its one sample, so the key test below serves grey and
        // RGB alike.
        const unsigned red = s[0], green = s[Channels >= 3 ? 1 : 0], blue = s[Channels >= 3 ? 2 : 0];
        if (keyed && red == colours_.key[0] && green == colours_.key[1] && blue == colours_.key[2]) {
            out[0] = out[1] = out[2] = 255;
            continue;
        }
        const unsigned alpha = overWhite ? narrow(s[Channels - 1]) : 255;
        out[0] = OverWhite(narrow(blue), alpha);
        out[1] = OverWhite(narrow(green), alpha);
        out[2] = OverWhite(narrow(red), alpha);
    }
}

void PngRowWidener::operator()(const std::uint8_t* row, std::uint8_t* out, int width) const
{
    const bool wide = colours_.depth == 16;
    switch (colours_.colourType) {
    case kPalette: return Indexed(row, out, width);
    // Grey of up to 8 bits shares the palette's path, because the constructor filled the same
    // tables by level.
    case kGrey: return wide ? Samples<1, true>(row, out, width) : Indexed(row, out, width);
    case kGreyAlpha: return wide ? Samples<2, true>(row, out, width) : Samples<2, false>(row, out, width);
    case kRgb:
        // The kernel is given no key, so 16-bit RGB with a key in force takes the sample loop.
        if (wide && !(colours_.hasKey && colours_.transparency))
            return NarrowSamples16(row, out, static_cast<std::size_t>(width), {3, colours_.round16, false});
        return wide ? Samples<3, true>(row, out, width) : Samples<3, false>(row, out, width);
    case kRgba:
        if (wide)
            return NarrowSamples16(row, out, static_cast<std::size_t>(width),
                                   {4, colours_.round16, colours_.transparency});
        return Samples<4, false>(row, out, width);
    }
    assert(!"a colour type libspng accepted");
}

} // namespace formats
