// Pixel data that is a whole PNG or JPEG picture, decoded by libspng and
// TurboJPEG. Both report errors by return value, so no longjmp crosses our
// frames and every error becomes an Exception here.
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "bmp/format.h"
#include "core/exception.h"

namespace bmp {
namespace {

const char* KindName(Coding coding)
{
    return coding == Coding::Png ? "PNG" : "JPEG";
}

// The picture's bytes: as many as the header's image size gives, or, where it
// gives none, the rest of the file.
Bytes Stream(Bytes bytes, const Layout& layout, const std::string& fileName)
{
    const Bytes rest = bytes.subspan(layout.pixelOffset);
    const char* kind = KindName(layout.coding);
    if (layout.imageSize == 0) {
        if (rest.empty())
            Fail(fileName, Fault::Damaged, _("it ends at byte %zu, where its embedded %s picture should start"),
                 bytes.size(), kind);
        return rest;
    }
    if (layout.imageSize > rest.size())
        Fail(fileName, Fault::Damaged, _("its embedded %s picture ends at byte %zu of %u"), kind, rest.size(),
             layout.imageSize);
    return rest.first(layout.imageSize);
}

void CheckSize(const char* kind, std::int64_t width, std::int64_t height, const Layout& layout,
               const std::string& fileName)
{
    if (width != layout.width || height != layout.height)
        Fail(fileName, Fault::Damaged, _("its embedded %s picture is %lld x %lld pixels, but its header says %d x %d"),
             kind, static_cast<long long>(width), static_cast<long long>(height), layout.width, layout.height);
}

// PNG

struct PngFree {
    void operator()(spng_ctx* png) const { spng_ctx_free(png); }
};
using PngContext = std::unique_ptr<spng_ctx, PngFree>;

void CheckPng(int error, const std::string& fileName)
{
    if (error == SPNG_EMEM)
        Fail(fileName, Fault::NoMemory, _("for decoding its embedded PNG picture"));
    if (error != 0)
        Fail(fileName, Fault::Damaged, _("its embedded PNG picture cannot be decoded: %s"), spng_strerror(error));
}

// libspng keeps the text, colour profile and EXIF chunks it meets, which this
// reader never uses. Stored as they are they take no more than the stream's
// bytes, but compressed ones could inflate without end: together they may take
// as much memory as the stream, or 1 MiB for a small picture with a colour
// profile.
PngContext OpenPng(Bytes stream, const std::string& fileName)
{
    PngContext png(spng_ctx_new(0));
    if (!png)
        CheckPng(SPNG_EMEM, fileName);
    const std::size_t metadata = std::max<std::size_t>(stream.size(), std::size_t{1} << 20);
    CheckPng(spng_set_chunk_limits(png.get(), metadata, metadata), fileName);
    CheckPng(spng_set_png_buffer(png.get(), stream.data(), stream.size()), fileName);
    return png;
}

// The picture's header, whose size must be the BMP header's. With that size as
// its limits libspng refuses a larger picture before it allocates anything by
// its size; a context without them then reads that size for the message.
spng_ihdr ReadPngHeader(spng_ctx* png, Bytes stream, const Layout& layout, const std::string& fileName)
{
    CheckPng(spng_set_image_limits(png, static_cast<std::uint32_t>(layout.width),
                                   static_cast<std::uint32_t>(layout.height)),
             fileName);
    spng_ihdr ihdr{};
    int error = spng_get_ihdr(png, &ihdr);
    if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT)
        error = spng_get_ihdr(OpenPng(stream, fileName).get(), &ihdr);
    CheckPng(error, fileName);
    CheckSize("PNG", ihdr.width, ihdr.height, layout, fileName);
    return ihdr;
}

void RgbToBgr(std::uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x)
        std::swap(row[3 * x], row[3 * x + 2]);
}

// Any colour type and bit depth becomes 8-bit RGB, decoded a row at a time
// straight into the bitmap's rows, where it turns blue-green-red while the row
// is still in the cache. An interlaced picture fills each row over several
// passes, so its rows turn once all are done.
TBitmap DecodePng(Bytes stream, const Layout& layout, const std::string& fileName)
{
    const PngContext png = OpenPng(stream, fileName);
    const spng_ihdr ihdr = ReadPngHeader(png.get(), stream, layout, fileName);
    CheckPng(spng_decode_image(png.get(), nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE), fileName);
    TBitmap bitmap = NewBitmap(layout, fileName);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(layout.width);
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    for (;;) {
        spng_row_info row{};
        CheckPng(spng_get_row_info(png.get(), &row), fileName);
        std::uint8_t* out = bitmap.GetScanline(static_cast<int>(row.row_num));
        const int error = spng_decode_row(png.get(), out, rowBytes);
        if (error != SPNG_EOI)
            CheckPng(error, fileName);
        if (!interlaced)
            RgbToBgr(out, layout.width);
        if (error == SPNG_EOI)
            break;
    }
    // The chunks after the pixels, to the end of the stream: they hold the last
    // checksum of the pixel data, and a picture loads whole or not at all.
    CheckPng(spng_decode_chunks(png.get()), fileName);
    if (interlaced)
        for (int y = 0; y < layout.height; ++y)
            RgbToBgr(bitmap.GetScanline(y), layout.width);
    return bitmap;
}

// JPEG

struct JpegFree {
    void operator()(void* jpeg) const { tjDestroy(jpeg); }
};

// TurboJPEG tells its errors only by their text; those of memory are its own
// and libjpeg's.
[[noreturn]] void FailJpeg(tjhandle jpeg, const std::string& fileName)
{
    const char* error = tjGetErrorStr2(jpeg);
    if (std::strstr(error, "Memory allocation failure") || std::strstr(error, "Insufficient memory"))
        Fail(fileName, Fault::NoMemory, _("for decoding its embedded JPEG picture"));
    Fail(fileName, Fault::Damaged, _("its embedded JPEG picture cannot be decoded: %s"), error);
}

// Decoded straight into the bitmap's rows as blue-green-red. A warning (a
// stream cut short, a damaged scan) is an error, so that a picture loads whole
// or not at all, and a progressive picture of absurdly many scans is refused
// rather than decoded for minutes.
TBitmap DecodeJpeg(Bytes stream, const Layout& layout, const std::string& fileName)
{
    const std::unique_ptr<void, JpegFree> jpeg(tjInitDecompress());
    if (!jpeg)
        Fail(fileName, Fault::NoMemory, _("for decoding its embedded JPEG picture"));
    int width = 0, height = 0, subsampling = 0, colours = 0;
    if (tjDecompressHeader3(jpeg.get(), stream.data(), stream.size(), &width, &height, &subsampling, &colours) != 0)
        FailJpeg(jpeg.get(), fileName);
    CheckSize("JPEG", width, height, layout, fileName);
    if (colours == TJCS_CMYK || colours == TJCS_YCCK)
        Fail(fileName, Fault::Unsupported, _("embedded JPEG pictures of CMYK colours are not supported"));
    TBitmap bitmap = NewBitmap(layout, fileName);
    if (tjDecompress2(jpeg.get(), stream.data(), stream.size(), bitmap.GetScanline(0), width,
                      static_cast<int>(bitmap.GetStride()), height, TJPF_BGR,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0)
        FailJpeg(jpeg.get(), fileName);
    return bitmap;
}

} // namespace

TBitmap DecodeEmbedded(Bytes bytes, const Layout& layout, const std::string& fileName)
{
    assert(IsEmbedded(layout.coding));
    const Bytes stream = Stream(bytes, layout, fileName);
    return layout.coding == Coding::Png ? DecodePng(stream, layout, fileName) : DecodeJpeg(stream, layout, fileName);
}

} // namespace bmp
