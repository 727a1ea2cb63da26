#pragma once

// PNG and JPEG streams made with the libraries the reader decodes them with,
// for the tests, the benchmarks and the fuzzer's seeds. An encoder that
// fails means a broken set-up, not a finding: it says why and aborts.

#include <spng.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "bmp_writer.h"

namespace bmptest {

[[noreturn]] inline void EncoderFailed(const char* what, const char* why)
{
    std::fprintf(stderr, "cannot encode the test picture as %s: %s\n", what, why);
    std::abort();
}

// data is the picture's rows as the header's colour type and depth store
// them, top row first; palette for palette pictures; with text, the picture
// also has a compressed comment; with trns, a transparency chunk; filters are
// those the encoder may choose from for each row.
inline Bytes EncodePng(const spng_ihdr& header, const Bytes& data, const std::vector<Rgb>& palette = {},
                       std::string text = {}, const spng_trns* trns = nullptr, int filters = SPNG_FILTER_CHOICE_ALL)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> png(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(png.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(png.get(), SPNG_FILTER_CHOICE, filters);
    spng_ihdr ihdr = header;
    spng_set_ihdr(png.get(), &ihdr);
    if (!palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(palette.size());
        for (std::size_t i = 0; i < palette.size(); ++i)
            plte.entries[i] = {palette[i].r, palette[i].g, palette[i].b, 255};
        spng_set_plte(png.get(), &plte);
    }
    if (trns) {
        spng_trns chunk = *trns;
        spng_set_trns(png.get(), &chunk);
    }
    if (!text.empty()) {
        spng_text comment{};
        std::strcpy(comment.keyword, "Comment");
        comment.type = SPNG_ZTXT;
        comment.length = text.size();
        comment.text = text.data();
        spng_set_text(png.get(), &comment, 1);
    }
    if (const int error = spng_encode_image(png.get(), data.data(), data.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE))
        EncoderFailed("PNG", spng_strerror(error));
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(png.get(), &size, &error);
    if (!buffer)
        EncoderFailed("PNG", spng_strerror(error));
    const Bytes stream(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    std::free(buffer);
    return stream;
}

// Gives every chunk of a PNG stream the CRC of its type and data, so that a
// fixture damaged inside a chunk on purpose reaches the reader's checks
// beyond the CRC. Bit by bit, with the reflected CRC-32 polynomial PNG uses.
inline void MendPngCrcs(Bytes& png)
{
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
               png[at + 3];
    };
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = u32(at);
        if (png.size() - at - 12 < length)
            return;
        std::uint32_t crc = 0xFFFFFFFF;
        for (std::size_t i = at + 4; i < at + 8 + length; ++i) {
            crc ^= png[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
        crc = ~crc;
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

// An 8-bit RGB picture, rgb holding its rows top row first.
inline Bytes EncodeRgbPng(int width, int height, const Bytes& rgb)
{
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    return EncodePng(ihdr, rgb);
}

// pixels in TurboJPEG's pixel format, top row first, without padding.
inline Bytes EncodeJpeg(const Bytes& pixels, int width, int height, int format, int subsampling, int flags = 0)
{
    const std::unique_ptr<void, decltype(&tjDestroy)> jpeg(tjInitCompress(), tjDestroy);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    if (tjCompress2(jpeg.get(), pixels.data(), width, 0, height, format, &buffer, &length, subsampling, 90, flags) != 0)
        EncoderFailed("JPEG", tjGetErrorStr2(jpeg.get()));
    const Bytes stream(buffer, buffer + length);
    tjFree(buffer);
    return stream;
}

// The stream with an Exif segment after its start marker whose IFD0 holds
// one Orientation entry, in the byte order of a big- or little-endian TIFF
// header.
inline Bytes WithExif(Bytes jpeg, unsigned orientation, bool bigEndian = true)
{
    const auto byte = [](auto v) { return static_cast<std::uint8_t>(v); };
    const auto put16 = [&](Bytes& b, unsigned v) {
        b.insert(b.end(), bigEndian ? std::initializer_list<std::uint8_t>{byte(v >> 8), byte(v)}
                                    : std::initializer_list<std::uint8_t>{byte(v), byte(v >> 8)});
    };
    const auto put32 = [&](Bytes& b, unsigned v) {
        put16(b, bigEndian ? v >> 16 : v & 0xFFFF);
        put16(b, bigEndian ? v & 0xFFFF : v >> 16);
    };
    Bytes tiff = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    put16(tiff, 42);
    put32(tiff, 8);           // IFD0 right after the header
    put16(tiff, 1);           // one entry
    put16(tiff, 0x0112);      // Orientation
    put16(tiff, 3);           // SHORT
    put32(tiff, 1);           // one value
    put16(tiff, orientation); // in the first two bytes of the value field
    put16(tiff, 0);
    put32(tiff, 0); // no next IFD
    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    segment.insert(segment.end(), tiff.begin(), tiff.end());
    segment[2] = byte((segment.size() - 2) >> 8);
    segment[3] = byte(segment.size() - 2);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

} // namespace bmptest
