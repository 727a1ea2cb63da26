/*
 * Packs a black and white bitmap to one bit a pixel and wraps the rows as a BMP or PNG file in
 * memory. The BMP path makes one zeroed buffer of the final size, fills in the headers and palette
 * by offset, then packs each row straight into its place. The PNG path feeds libspng one packed
 * row at a time and copies out the file it has gathered. Pictures that cannot be encoded leave
 * through FailToEncode, and the row packers also serve the PBM and TIFF encoders.
 */
#include "formats/write/encode.h"

#include <spng.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "core/pool.h"
#include "core/translate.h"
#include "formats/write/writing.h"

namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kPaletteSize = 2 * 4;
// 14 + 40 + 8 = 62: the rows start right behind the palette.
constexpr std::size_t kPixelsOffset = kFileHeaderSize + kInfoHeaderSize + kPaletteSize;
constexpr TResolution kUnknownResolution{2835, 2835}; // 72 dots an inch, as most programs take a file without one

// Shifting gives the lowest byte first whatever the machine's own order: 62 in 4 bytes becomes 3E
// 00 00 00. There is no bounds check, so out must already reach at + bytes.
void PutLittle(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The size field comes from out.size(), so the buffer must have its final length by now, and one
// that fits 32 bits. The reserved bytes 6 to 9 keep the buffer's zeros.
void PutFileHeader(std::vector<std::uint8_t>& out)
{
    out[0] = 'B';
    out[1] = 'M';
    PutLittle(out, 2, static_cast<std::uint32_t>(out.size()), 4);
    PutLittle(out, 10, kPixelsOffset, 4);
}

// Compression at offset 16 and the important colours at 36 are not written and rely on the zeroed
// buffer. imageBytes includes the rows' padding.
void PutInfoHeader(std::vector<std::uint8_t>& out, const TBitmap& bitmap, std::size_t imageBytes)
{
    const std::size_t at = kFileHeaderSize;
    PutLittle(out, at, kInfoHeaderSize, 4);
    PutLittle(out, at + 4, static_cast<std::uint32_t>(bitmap.GetWidth()), 4);
    PutLittle(out, at + 8, static_cast<std::uint32_t>(bitmap.GetHeight()), 4); // positive: bottom-up
    PutLittle(out, at + 12, 1, 2);                                             // planes
    PutLittle(out, at + 14, 1, 2);                                             // bits per pixel
    PutLittle(out, at + 20, static_cast<std::uint32_t>(imageBytes), 4);        // compression 0: BI_RGB
    const TResolution resolution = bitmap.GetResolution().value_or(kUnknownResolution);
    PutLittle(out, at + 24, resolution.xPixelsPerMetre, 4);
    PutLittle(out, at + 28, resolution.yPixelsPerMetre, 4);
    PutLittle(out, at + 32, 2, 4); // colours used
}

// Index 0 black, index 1 white, as blue, green, red, reserved.
void PutPalette(std::vector<std::uint8_t>& out)
{
    // Entry 0 is black through the buffer's zeros, so only entry 1 is written, as FF FF FF 00.
    const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
    for (std::size_t i = 0; i < 4; ++i)
        out[at + 4 + i] = i < 3 ? 0xFF : 0;
}

struct SpngFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// SPNG_EOI passes as success: libspng answers with it when the last row has been taken.
void CheckSpng(int error, std::string_view fileName)
{
    if (error != 0 && error != SPNG_EOI)
        FailToEncode(fileName, spng_strerror(error));
}

// Must run before spng_encode_image, which starts writing the file from these settings. The header
// fields left at zero mean the standard compression and filter methods and no interlacing. In
// 1-bit greyscale 1 is white, so packed rows go in without inverting.
void SetPngHeader(spng_ctx* png, const TBitmap& bitmap, std::string_view fileName)
{
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(bitmap.GetWidth());
    header.height = static_cast<std::uint32_t>(bitmap.GetHeight());
    header.bit_depth = 1;
    header.color_type = SPNG_COLOR_TYPE_GRAYSCALE;
    CheckSpng(spng_set_ihdr(png, &header), fileName);
    // Filters help pictures of many levels; with two, unfiltered rows deflate best.
    CheckSpng(spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE), fileName);
    if (const auto& resolution = bitmap.GetResolution()) {
        spng_phys phys{resolution->xPixelsPerMetre, resolution->yPixelsPerMetre, 1}; // 1: pixels a metre
        CheckSpng(spng_set_phys(png, &phys), fileName);
    }
}

} // namespace

// Black and white differ in every bit, so the top bit of each pixel's blue
// byte is its bit; eight pixels a byte, without a branch.
void PackBlackAndWhiteRow(const std::uint8_t* row, int width, std::uint8_t* out)
{
    const std::size_t pixels = static_cast<std::size_t>(width);
    std::size_t x = 0;
    // Whole bytes with a loop of fixed length, which the compiler unrolls.
    for (; x + 8 <= pixels; x += 8) {
        const std::uint8_t* pixel = row + 3 * x;
        unsigned byte = 0;
        for (unsigned k = 0; k < 8; ++k) {
            // Without asserts a grey pixel would be decided by its blue byte alone: 127 packs as
            // black, 128 as white.
            assert((pixel[3 * k] == 0 || pixel[3 * k] == 255) && pixel[3 * k + 1] == pixel[3 * k] &&
                   pixel[3 * k + 2] == pixel[3 * k]);
            // The leftmost pixel lands in bit 7 and the eighth in bit 0: white, black, white and
            // five black give 0xA0.
            byte |= (pixel[3 * k] & 0x80u) >> k;
        }
        out[x / 8] = static_cast<std::uint8_t>(byte);
    }
    // Runs at most once, for a width that is no multiple of 8. A width of 10 leaves x at 8 and
    // count at 2; two white pixels give 0xC0, the low six bits staying zero.
    for (; x < pixels; x += 8) {
        const std::size_t count = std::min<std::size_t>(8, pixels - x);
        unsigned byte = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* pixel = row + 3 * (x + k);
            assert((pixel[0] == 0 || pixel[0] == 255) && pixel[1] == pixel[0] && pixel[2] == pixel[0]);
            byte |= (pixel[0] & 0x80u) >> k;
        }
        out[x / 8] = static_cast<std::uint8_t>(byte);
    }
}

// rowAt may be called from several threads at once and in any order of y, so it must give each y
// memory of its own. It gets y counted from the bitmap's top, and where that row lies in the file
// is the caller's choice.
void PackBlackAndWhiteRows(const TBitmap& bitmap, bool inverted, const std::function<std::uint8_t*(int y)>& rowAt)
{
    ForEachRowRange(bitmap.GetWidth(), bitmap.GetHeight(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            std::uint8_t* row = rowAt(y);
            PackBlackAndWhiteRow(bitmap.GetScanline(y), bitmap.GetWidth(), row);
            if (inverted)
                InvertPackedRow(row, bitmap.GetWidth());
        }
    });
}

std::vector<std::uint8_t> EncodeBlackAndWhiteBmp(const TBitmap& bitmap, std::string_view fileName)
{
    assert(!bitmap.Empty());
    // Each row padded to a multiple of 4 bytes; the sizes must fit the headers' 32 bits.
    const std::size_t stride = (PackedRowBytes(bitmap.GetWidth()) + 3) / 4 * 4;
    const std::size_t height = static_cast<std::size_t>(bitmap.GetHeight());
    // Dividing the limit keeps the test from overflowing as a product could; the height must not
    // be zero here. A width of 33 packs to 5 bytes and pads to 8, so 100 rows make 62 + 800 = 862
    // bytes.
    if (stride > (std::numeric_limits<std::uint32_t>::max() - kPixelsOffset) / height)
        FailToEncode(fileName, Format(_("%d x %d pixels make a BMP file of more than 4 GiB"), bitmap.GetWidth(),
                              bitmap.GetHeight()));
    // The zeros matter: the headers, the palette and the row padding all leave bytes unwritten.
    std::vector<std::uint8_t> out(kPixelsOffset + stride * height, 0);
    PutFileHeader(out);
    PutInfoHeader(out, bitmap, stride * height);
    PutPalette(out);
    // With 3 rows, y = 0 goes to rows + 2 * stride and y = 2 to rows itself.
    std::uint8_t* const rows = out.data() + kPixelsOffset;
    // Bottom row first, as BMP files keep them.
    PackBlackAndWhiteRows(bitmap, false,
                          [&](int y) { return rows + (height - 1 - static_cast<std::size_t>(y)) * stride; });
    return out;
}

std::vector<std::uint8_t> EncodeBlackAndWhitePng(const TBitmap& bitmap, std::string_view fileName)
{
    assert(!bitmap.Empty());
    const std::unique_ptr<spng_ctx, SpngFree> png(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!png)
        throw std::bad_alloc();
    // Has to be set before encoding starts, so that libspng gathers the file in memory for
    // spng_get_png_buffer below.
    CheckSpng(spng_set_option(png.get(), SPNG_ENCODE_TO_BUFFER, 1), fileName);
    SetPngHeader(png.get(), bitmap, fileName);
    // Row by row, so that only the packed row and the compressed file are held.
    CheckSpng(spng_encode_image(png.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE),
              fileName);
    // One buffer serves every row, since libspng has used its contents by the time spng_encode_row
    // returns.
    std::vector<std::uint8_t> row(PackedRowBytes(bitmap.GetWidth()));
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        PackBlackAndWhiteRow(bitmap.GetScanline(y), bitmap.GetWidth(), row.data());
        CheckSpng(spng_encode_row(png.get(), row.data(), row.size()), fileName);
    }
    std::size_t size = 0;
    int error = 0;
    // The finished file passes to the caller as malloc memory, hence std::free; it is released
    // after the return value has been copied from it.
    const std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(spng_get_png_buffer(png.get(), &size, &error)), std::free);
    if (!buffer)
        FailToEncode(fileName, spng_strerror(error));
    return {buffer.get(), buffer.get() + size};
}
