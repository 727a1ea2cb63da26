// PNG streams, decoded by libspng a row at a time as the stream stores them
// and widened to blue-green-red by the rows of pngrows.h. libspng reports
// errors by return value, so every error becomes an Exception here.
#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bmp/pngrows.h"
#include "bmp/stream.h"
#include "core/exception.h"

namespace bmp {
namespace {

struct PngFree {
    void operator()(spng_ctx* png) const { spng_ctx_free(png); }
};
using PngContext = std::unique_ptr<spng_ctx, PngFree>;

void CheckPng(int error, const StreamOrigin& origin)
{
    if (error == SPNG_EMEM) {
        if (origin.Embedded())
            Fail(origin.fileName, Fault::NoMemory, _("for decoding its embedded PNG picture"));
        Fail(origin.fileName, Fault::NoMemory, _("for decoding its PNG data"));
    }
    if (error == 0)
        return;
    if (origin.Embedded())
        Fail(origin.fileName, Fault::Damaged, _("its embedded PNG picture cannot be decoded: %s"),
             spng_strerror(error));
    Fail(origin.fileName, Fault::Damaged, _("its PNG data cannot be decoded: %s"), spng_strerror(error));
}

// libspng keeps the text, colour profile and EXIF chunks it meets, which this
// reader never uses. Stored as they are they take no more than the stream's
// bytes, but compressed ones could inflate without end: together they may take
// as much memory as the stream, or 1 MiB for a small picture with a colour
// profile.
PngContext OpenPng(Bytes stream, const StreamOrigin& origin)
{
    PngContext png(spng_ctx_new(0));
    if (!png)
        CheckPng(SPNG_EMEM, origin);
    const std::size_t metadata = std::max<std::size_t>(stream.size(), std::size_t{1} << 20);
    CheckPng(spng_set_chunk_limits(png.get(), metadata, metadata), origin);
    CheckPng(spng_set_png_buffer(png.get(), stream.data(), stream.size()), origin);
    return png;
}

// The picture's header. An embedded picture's size must be its BMP header's:
// with that size as its limits libspng refuses a larger picture before it
// allocates anything by its size; a context without them then reads that
// size for the message.
spng_ihdr ReadPngHeader(spng_ctx* png, Bytes stream, const StreamOrigin& origin)
{
    if (origin.Embedded())
        CheckPng(spng_set_image_limits(png, static_cast<std::uint32_t>(origin.layout->width),
                                       static_cast<std::uint32_t>(origin.layout->height)),
                 origin);
    spng_ihdr ihdr{};
    int error = spng_get_ihdr(png, &ihdr);
    if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT)
        error = spng_get_ihdr(OpenPng(stream, origin).get(), &ihdr);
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

// Rows an interlaced picture is decoded in: one for each row of each of the
// seven passes that has pixels.
std::uint64_t InterlacedRows(std::uint32_t width, std::uint32_t height)
{
    static constexpr std::uint32_t kX[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint32_t kY[7] = {0, 0, 4, 0, 2, 0, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (width > kX[pass] && height > kY[pass])
            rows += (height - kY[pass] + kDy[pass] - 1) / kDy[pass];
    return rows;
}

// Each row as libspng gives it, to its place; progress between rows.
template <class RowAt>
void DecodeRows(spng_ctx* png, const spng_ihdr& ihdr, std::size_t rowBytes, const StreamOrigin& origin, RowAt rowAt)
{
    const std::uint64_t total =
        ihdr.interlace_method == SPNG_INTERLACE_NONE ? ihdr.height : InterlacedRows(ihdr.width, ihdr.height);
    for (std::uint64_t done = 0;; ++done) {
        origin.check.Progress(done, total);
        spng_row_info row{};
        CheckPng(spng_get_row_info(png, &row), origin);
        const int error = spng_decode_row(png, rowAt(row.row_num), rowBytes);
        if (error == SPNG_EOI)
            break;
        CheckPng(error, origin);
    }
    // The chunks after the pixels, to the end of the stream: they hold the last
    // checksum of the pixel data, and a picture loads whole or not at all.
    CheckPng(spng_decode_chunks(png), origin);
}

// What libspng holds beside the rows it hands out: the row being unfiltered
// and the one before it, the row it converts into, and zlib's window and
// state.
std::uint64_t LibspngBytes(std::size_t rowBytes)
{
    return 3 * (std::uint64_t{rowBytes} + 1) + (std::uint64_t{64} << 10);
}

std::size_t RowBytes(spng_ctx* png, int format, std::uint32_t height, const StreamOrigin& origin)
{
    std::size_t bytes = 0;
    CheckPng(spng_decoded_image_size(png, format, &bytes), origin);
    return bytes / height;
}

} // namespace

// 8-bit RGB with nothing to make transparent is decoded straight into the
// bitmap's rows and turned there; every other format into rows of its own,
// one at a time, or for an interlaced picture, whose rows fill over seven
// passes, all of them.
TBitmap DecodePng(Bytes stream, const StreamOrigin& origin)
{
    const PngContext png = OpenPng(stream, origin);
    const spng_ihdr ihdr = ReadPngHeader(png.get(), stream, origin);
    const PngColours colours = ReadColours(png.get(), ihdr, origin);
    const bool direct = IsPlainRgb8(colours);
    // Raw rows, as the stream stores them: libspng's own format would swap the
    // bytes of every 16-bit sample, which costs it more than the widening.
    const int format = direct ? SPNG_FMT_RGB8 : SPNG_FMT_RAW;
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    const int width = static_cast<int>(ihdr.width), height = static_cast<int>(ihdr.height);
    const std::size_t rowBytes = RowBytes(png.get(), format, ihdr.height, origin);
    const std::uint64_t ownRows = direct ? 0 : interlaced ? std::uint64_t{rowBytes} * ihdr.height : rowBytes;
    origin.check({width, height, origin.fileBytesHeld, LibspngBytes(rowBytes) + ownRows});
    CheckPng(spng_decode_image(png.get(), nullptr, 0, format, SPNG_DECODE_PROGRESSIVE), origin);
    TBitmap bitmap = NewBitmap(width, height, origin.fileName);
    if (direct) {
        DecodeRows(png.get(), ihdr, rowBytes, origin, [&](std::uint32_t y) {
            if (!interlaced && y > 0)
                SwapRedBlue(bitmap.GetScanline(static_cast<int>(y) - 1), width);
            return bitmap.GetScanline(static_cast<int>(y));
        });
        for (int y = interlaced ? 0 : height - 1; y < height; ++y)
            SwapRedBlue(bitmap.GetScanline(y), width);
        return bitmap;
    }
    const PngRowWidener widen(colours);
    std::vector<std::uint8_t> rows(ownRows);
    DecodeRows(png.get(), ihdr, rowBytes, origin, [&](std::uint32_t y) {
        if (interlaced)
            return rows.data() + rowBytes * y;
        if (y > 0)
            widen(rows.data(), bitmap.GetScanline(static_cast<int>(y) - 1), width);
        return rows.data();
    });
    for (int y = interlaced ? 0 : height - 1; y < height; ++y)
        widen(rows.data() + (interlaced ? rowBytes * static_cast<std::size_t>(y) : 0), bitmap.GetScanline(y), width);
    return bitmap;
}

} // namespace bmp
