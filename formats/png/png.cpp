// PNG streams: libspng reads the header, the palette and the transparency,
// pngdata.h the pixel data, a row at a time as the stream stores it, and the
// rows of pngrows.h widen it to blue-green-red. Faults are libspng's error
// codes, which become Exceptions here.
#include <spng.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/png/pngdata.h"
#include "formats/png/pngrows.h"
#include "formats/stream.h"
#include "core/exception.h"
#include "core/pool.h"

namespace formats {
namespace {

struct PngFree {
    void operator()(spng_ctx* png) const { spng_ctx_free(png); }
};
using PngContext = std::unique_ptr<spng_ctx, PngFree>;

void CheckPng(int error, const StreamOrigin& origin)
{
    if (error != 0)
        FailPng(error, origin);
}

// A context on the chunks before the pixel data that this reader uses
// (PngHeaderChunks): libspng never meets the text, colour profile and Exif
// chunks, which it would keep, inflated, up to its limits on their size and
// number.
PngContext OpenPng(Bytes header, const StreamOrigin& origin)
{
    PngContext png(spng_ctx_new(0));
    if (!png)
        CheckPng(SPNG_EMEM, origin);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    CheckPng(spng_set_crc_action(png.get(), SPNG_CRC_USE, SPNG_CRC_USE), origin);
#endif
    CheckPng(spng_set_png_buffer(png.get(), header.data(), header.size()), origin);
    return png;
}

// The picture's header. An embedded picture's size must be its BMP header's:
// with that size as its limits libspng refuses a larger picture before it
// allocates anything by its size; a context without them then reads that
// size for the message.
spng_ihdr ReadPngHeader(spng_ctx* png, Bytes header, const StreamOrigin& origin)
{
    if (origin.Embedded())
        CheckPng(spng_set_image_limits(png, static_cast<std::uint32_t>(origin.embeddedIn->width),
                                       static_cast<std::uint32_t>(origin.embeddedIn->height)),
                 origin);
    spng_ihdr ihdr{};
    int error = spng_get_ihdr(png, &ihdr);
    if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT)
        error = spng_get_ihdr(OpenPng(header, origin).get(), &ihdr);
    CheckPng(error, origin);
    CheckStreamSize("PNG", ihdr.width, ihdr.height, origin);
    return ihdr;
}

// The palette and the transparency chunk, where the stream has them.
PngColours ReadColours(spng_ctx* png, const spng_ihdr& ihdr, const StreamOrigin& origin)
{
    PngColours colours;
    colours.colourType = ihdr.color_type;
    colours.depth = ihdr.bit_depth;
    colours.transparency = !origin.Embedded();
    colours.round16 = !origin.Embedded();
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        CheckPng(spng_get_plte(png, &plte), origin);
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            colours.palette[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, 255};
    }
    spng_trns trns{};
    const int error = spng_get_trns(png, &trns);
    if (error == SPNG_ECHUNKAVAIL)
        return colours;
    CheckPng(error, origin);
    colours.hasKey = ihdr.color_type != SPNG_COLOR_TYPE_INDEXED;
    colours.key = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE
                      ? std::array<std::uint16_t, 3>{trns.gray, trns.gray, trns.gray}
                      : std::array<std::uint16_t, 3>{trns.red, trns.green, trns.blue};
    for (std::uint32_t i = 0; i < trns.n_type3_entries; ++i)
        colours.palette[i][3] = trns.type3_alpha[i];
    return colours;
}

unsigned BitsPerPixel(const spng_ihdr& ihdr)
{
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return 3u * ihdr.bit_depth;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2u * ihdr.bit_depth;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4u * ihdr.bit_depth;
    default: // grey and palette indices
        return ihdr.bit_depth;
    }
}

// Puts each batch of rows into the bitmap with into(samples, out), on the
// kernels' threads: a small stream may hold a huge picture, whose bitmap is
// then most of the work, and each thread faults in its own rows' memory. The
// rows' addresses are taken from the bitmap's first row and stride here, on
// the calling thread, so that the threads call nothing of the bitmap.
template <class Into>
void DecodeRows(Bytes stream, const PngRowShape& shape, const StreamOrigin& origin, TBitmap& bitmap,
                const Into& into)
{
    std::uint8_t* const top = bitmap.GetScanline(0);
    const std::size_t stride = bitmap.GetStride();
    DecodePngData(stream, shape, origin, [&](const PngRows& rows) {
        ForEachRowRange(bitmap.GetWidth(), static_cast<int>(rows.count), [&](int from, int to) {
            for (auto i = static_cast<std::uint32_t>(from); i < static_cast<std::uint32_t>(to); ++i)
                into(rows.Row(i), top + stride * (rows.first + i));
        });
    });
}

} // namespace

void FailPng(int error, const StreamOrigin& origin)
{
    if (error == SPNG_EMEM) {
        if (origin.Embedded())
            Fail(origin.fileName, Fault::NoMemory, _("for decoding its embedded PNG picture"));
        Fail(origin.fileName, Fault::NoMemory, _("for decoding its PNG data"));
    }
    if (origin.Embedded())
        Fail(origin.fileName, Fault::Damaged, _("its embedded PNG picture cannot be decoded: %s"),
             spng_strerror(error));
    Fail(origin.fileName, Fault::Damaged, _("its PNG data cannot be decoded: %s"), spng_strerror(error));
}

// Rows of 8-bit RGB with nothing to make transparent are the bitmap's but
// for the order of red and blue; every other format is widened.
TBitmap DecodePng(Bytes stream, const StreamOrigin& origin)
{
    const PngHead head = PngHeaderChunks(stream, origin);
    const PngContext png = OpenPng(head.chunks, origin);
    const spng_ihdr ihdr = ReadPngHeader(png.get(), head.chunks, origin);
    const PngColours colours = ReadColours(png.get(), ihdr, origin);
    const PngRowShape shape{ihdr.width, ihdr.height, BitsPerPixel(ihdr), ihdr.interlace_method != SPNG_INTERLACE_NONE};
    const int width = static_cast<int>(ihdr.width), height = static_cast<int>(ihdr.height);
    origin.check({width, height, origin.fileBytesHeld, PngDataBytes(shape)});
    TBitmap bitmap = NewBitmap(width, height, origin.fileName);
    bitmap.SetResolution(head.resolution);
    if (IsPlainRgb8(colours)) {
        DecodeRows(stream, shape, origin, bitmap, [width](const std::uint8_t* samples, std::uint8_t* out) {
            std::memcpy(out, samples, 3 * static_cast<std::size_t>(width));
            SwapRedBlue(out, width);
        });
        return bitmap;
    }
    const PngRowWidener widen(colours);
    DecodeRows(stream, shape, origin, bitmap,
               [&](const std::uint8_t* samples, std::uint8_t* out) { widen(samples, out, width); });
    return bitmap;
}

} // namespace formats
