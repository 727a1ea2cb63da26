// TIFF files, decoded by libtiff's RGBA interface a batch of rows at a time,
// whatever their compression, photometric interpretation, depth and layout
// of strips or tiles; only the first page is read. 16-bit grey samples are
// rounded here (libtiff takes their high byte, where RGB samples it
// rounds), and alpha is laid over white.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "formats/resolution.h"
#include "formats/stream.h"
#include "formats/tiff/tiffmemory.h"
#include "core/exception.h"

namespace formats {
namespace {

// Rows decoded at a time: about a million pixels, but at least a strip or a
// row of tiles, so that none is decoded twice.
constexpr std::uint64_t kBatchPixels = std::uint64_t{1} << 20;

// The picture's size from the first directory, checked before anything is
// allocated by it.
StreamSize ReadSize(TIFF* tiff, const StreamOrigin& origin)
{
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0)
        Fail(origin.fileName, Fault::Damaged, _("its TIFF header gives the picture as %u x %u pixels"), width, height);
    CheckStreamSize("TIFF", width, height, origin);
    return {static_cast<int>(width), static_cast<int>(height)};
}

// The rows libtiff decodes as one: a strip's, or a row of tiles'.
std::uint32_t RowsAtOnce(TIFF* tiff, std::uint32_t height)
{
    std::uint32_t rows = height;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    return std::clamp<std::uint32_t>(rows, 1, height);
}

std::uint32_t BatchRows(TIFF* tiff, const StreamSize& size)
{
    const auto height = static_cast<std::uint32_t>(size.height);
    const std::uint32_t unit = RowsAtOnce(tiff, height);
    const std::uint64_t units = std::max<std::uint64_t>(1, kBatchPixels / (std::uint64_t{unit} * size.width));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(units * unit, height));
}

// What libtiff takes beside the bitmap: the batch's RGBA pixels and the
// decoded strip or tile it reads them from (one a sample for separate planes).
std::uint64_t DecoderBytes(TIFF* tiff, const StreamSize& size, std::uint32_t batchRows)
{
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::uint64_t piece = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    return 4 * std::uint64_t{batchRows} * size.width + piece * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
}

// Whether grey pixels carry an alpha sample after the grey one. A file may
// declare an extra sample while giving one sample a pixel in all: that one
// is then the grey, and there is no alpha to read beside it.
bool HasGreyAlpha(const TIFFRGBAImage& image)
{
    return image.alpha != 0 && image.samplesperpixel >= 2;
}

// Grey samples that libtiff's own routines take wrongly: 16-bit ones, which
// it cuts to their high byte, and grey with alpha, whose edge tiles it
// reads from the wrong place.
bool NeedsOwnGrey(const TIFFRGBAImage& image)
{
    const bool grey = image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    return grey && image.isContig && (image.bitspersample == 16 || (image.bitspersample == 8 && HasGreyAlpha(image)));
}

// A sample of 8 or 16 bits, the latter rounded to 8 as the PNG reader
// rounds it.
template <int Bits>
std::uint32_t Narrow(const unsigned char* at)
{
    if constexpr (Bits == 8) {
        return *at;
    } else {
        std::uint16_t sample;
        std::memcpy(&sample, at, 2);
        return (sample * 255u + 32767u) / 65535u;
    }
}

// Grey samples, with or without alpha, put where libtiff's own routine
// would put them: fromSkew pixels to pass after each row, toSkew pixels.
// Alpha is kept as it is, unassociated or associated.
template <int Bits>
void PutGrey(TIFFRGBAImage* image, std::uint32_t* to, std::uint32_t, std::uint32_t, std::uint32_t width,
             std::uint32_t height, std::int32_t fromSkew, std::int32_t toSkew, unsigned char* from)
{
    const int samples = image->samplesperpixel;
    const bool minIsWhite = image->photometric == PHOTOMETRIC_MINISWHITE, alpha = HasGreyAlpha(*image);
    for (; height > 0; --height) {
        for (std::uint32_t x = 0; x < width; ++x, from += Bits / 8 * samples) {
            std::uint32_t grey = Narrow<Bits>(from);
            if (minIsWhite)
                grey = 255 - grey;
            const std::uint32_t a = alpha ? Narrow<Bits>(from + Bits / 8) : 255;
            *to++ = grey | grey << 8 | grey << 16 | a << 24;
        }
        from += Bits / 8 * std::int64_t{fromSkew} * samples;
        to += toSkew;
    }
}

// A channel already multiplied by alpha, over white.
std::uint8_t PremultipliedOverWhite(unsigned channel, unsigned alpha)
{
    return static_cast<std::uint8_t>(std::min(255u, channel + 255 - alpha));
}

// libtiff's RGBA pixels over white. It premultiplies the colour of RGB
// pixels by their alpha (rounded as OverWhite is, so that the two give the
// same); grey ones (PutGrey) keep unassociated alpha as it is.
template <std::uint8_t (*Over)(unsigned, unsigned)>
void StoreOverWhite(const std::uint32_t* rgba, std::uint8_t* bgr, int width)
{
    for (int x = 0; x < width; ++x, bgr += 3) {
        const std::uint32_t p = rgba[x], alpha = TIFFGetA(p);
        bgr[0] = Over(TIFFGetB(p), alpha);
        bgr[1] = Over(TIFFGetG(p), alpha);
        bgr[2] = Over(TIFFGetR(p), alpha);
    }
}

bool GivesUnassociated(const TIFFRGBAImage& image)
{
    const bool grey = image.photometric == PHOTOMETRIC_MINISBLACK || image.photometric == PHOTOMETRIC_MINISWHITE;
    return grey && image.alpha == EXTRASAMPLE_UNASSALPHA;
}

struct RgbaImage {
    TIFFRGBAImage image{};
    bool begun = false;
    ~RgbaImage()
    {
        if (begun)
            TIFFRGBAImageEnd(&image);
    }
};

// Sets the image up to give rows top-down; raises for a kind libtiff cannot
// turn into RGBA, saying why.
void BeginRgba(TiffMemory& memory, RgbaImage& rgba, const StreamOrigin& origin)
{
    char why[1024] = "";
    if (!TIFFRGBAImageOK(memory.Handle(), why))
        Fail(origin.fileName, Fault::PictureUnsupported, _("libtiff cannot decode this TIFF picture: %s"), why);
    if (!TIFFRGBAImageBegin(&rgba.image, memory.Handle(), 0, why))
        memory.FailDecoding(_("its picture cannot be set up for decoding"), why);
    rgba.begun = true;
    rgba.image.req_orientation = ORIENTATION_TOPLEFT;
    if (NeedsOwnGrey(rgba.image))
        rgba.image.put.contig = rgba.image.bitspersample == 16 ? PutGrey<16> : PutGrey<8>;
}

void DecodeBatches(TiffMemory& memory, RgbaImage& rgba, std::uint32_t batchRows, TBitmap& bitmap,
                   const StreamOrigin& origin)
{
    const int width = bitmap.GetWidth();
    const auto height = static_cast<std::uint32_t>(bitmap.GetHeight());
    std::vector<std::uint32_t> raster(std::size_t{batchRows} * static_cast<std::size_t>(width));
    const auto store = GivesUnassociated(rgba.image) ? StoreOverWhite<OverWhite> : StoreOverWhite<PremultipliedOverWhite>;
    for (std::uint32_t first = 0; first < height; first += batchRows) {
        const std::uint32_t rows = std::min(batchRows, height - first);
        rgba.image.row_offset = static_cast<int>(first);
        rgba.image.col_offset = 0;
        if (!TIFFRGBAImageGet(&rgba.image, raster.data(), static_cast<std::uint32_t>(width), rows) ||
            !memory.Error().empty())
            memory.FailDecoding(_("a strip or tile cannot be read"));
        for (std::uint32_t r = 0; r < rows; ++r)
            store(raster.data() + std::size_t{r} * static_cast<std::size_t>(width),
                           bitmap.GetScanline(static_cast<int>(first + r)), width);
        origin.check.Progress(first + rows, height);
    }
}

// The resolution tags, in pixels an inch (the default unit) or a
// centimetre; none without them, or where the unit is none, which gives
// only the pixels' aspect.
std::optional<TResolution> ReadResolution(TIFF* tiff)
{
    float x = 0, y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y))
        return std::nullopt;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit != RESUNIT_INCH && unit != RESUNIT_CENTIMETER)
        return std::nullopt;
    return ResolutionFromDensity(x, y, unit == RESUNIT_INCH ? DensityUnit::Inch : DensityUnit::Centimetre);
}

} // namespace

TBitmap DecodeTiff(Bytes stream, const StreamOrigin& origin)
{
    TiffMemory memory(stream, origin.fileName);
    const StreamSize size = ReadSize(memory.Handle(), origin);
    const std::uint32_t batchRows = BatchRows(memory.Handle(), size);
    origin.check({size.width, size.height, origin.fileBytesHeld, DecoderBytes(memory.Handle(), size, batchRows)});
    RgbaImage rgba;
    BeginRgba(memory, rgba, origin);
    TBitmap bitmap = NewBitmap(size.width, size.height, origin.fileName);
    DecodeBatches(memory, rgba, batchRows, bitmap, origin);
    bitmap.SetResolution(ReadResolution(memory.Handle()));
    return bitmap;
}

} // namespace formats
