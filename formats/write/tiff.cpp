// The result as a TIFF file, written by libtiff into memory.
//
// The settings are fixed, so that a picture gives the same bytes on every run
// and machine: classic TIFF in little-endian order, one page, 1 bit a
// sample, one sample a pixel, PhotometricInterpretation min-is-white (0 is
// white), FillOrder MSB2LSB (the leftmost pixel in the high bit), CCITT
// Group 4 with no options, strips of 256 rows, orientation top-left, the
// resolution in its three tags, and no date, software or other tag that
// would change from one run to the next.
//
// The resolution is in dots an inch where both axes are a whole number of
// them (as a scanner's 300 dpi comes in: 11811 pixels a metre), else in
// dots a centimetre (118 dpcm comes in as 11800); a picture whose file had
// none says 72 dpi, as the BMP file does and as readers take a file without
// one.
#include <tiffio.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/tiff/tiffmemory.h"
#include "formats/write/encode.h"
#include "formats/write/writing.h"

namespace {

// Each strip is coded on its own, so that a reader may decode a page piece
// by piece; the restarts cost a page of text at 300 dpi (14 strips) 0.9 %
// of its file beside one strip.
constexpr std::uint32_t kRowsPerStrip = 256;

// A file in memory for libtiff's client procedures: the bytes written so
// far, the position, and the first error libtiff reported.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    toff_t at = 0;
    bool outOfMemory = false;
    std::string error;
};

MemoryFile& FileOf(thandle_t handle)
{
    return *static_cast<MemoryFile*>(handle);
}

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryFile& file = FileOf(handle);
    if (file.at >= file.bytes.size())
        return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(size), file.bytes.size() - file.at);
    std::memcpy(buffer, file.bytes.data() + file.at, count);
    file.at += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    MemoryFile& file = FileOf(handle);
    const auto count = static_cast<std::size_t>(size);
    try {
        if (file.bytes.size() < file.at + count)
            file.bytes.resize(file.at + count);
    } catch (const std::bad_alloc&) {
        file.outOfMemory = true;
        return -1;
    }
    std::memcpy(file.bytes.data() + file.at, buffer, count);
    file.at += count;
    return size;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence)
{
    MemoryFile& file = FileOf(handle);
    return formats::SeekCursor(file.at, file.bytes.size(), offset, whence);
}

int CloseMemory(thandle_t)
{
    return 0;
}

toff_t SizeOfMemory(thandle_t handle)
{
    return FileOf(handle).bytes.size();
}

int MapNothing(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapNothing(thandle_t, void*, toff_t) {}

// libtiff's messages go to the file being written, not to standard error,
// so that a failure is told once, in the sentence that names the file.
int KeepError(TIFF*, void* handle, const char*, const char* format, va_list arguments)
{
    MemoryFile& file = FileOf(handle);
    if (file.error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        file.error = text;
    }
    return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

struct TiffClose {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

std::unique_ptr<TIFF, TiffClose> OpenInMemory(MemoryFile& file)
{
    const std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreWarning, &file);
    // "l": little-endian whatever the machine; "m": no mapping of a file that is not one.
    return std::unique_ptr<TIFF, TiffClose>(TIFFClientOpenExt("result", "wlm", &file, ReadMemory, WriteMemory,
                                                              SeekMemory, CloseMemory, SizeOfMemory, MapNothing,
                                                              UnmapNothing, options.get()));
}

// The whole number of dots an inch that comes in as pixelsPerMetre, if one does.
std::optional<double> WholeDotsPerInch(std::uint32_t pixelsPerMetre)
{
    const double dotsPerInch = std::round(pixelsPerMetre * 0.0254);
    if (dotsPerInch < 1 || std::round(dotsPerInch / 0.0254) != pixelsPerMetre)
        return std::nullopt;
    return dotsPerInch;
}

bool SetResolution(TIFF* tiff, const std::optional<TResolution>& resolution)
{
    double x = 72, y = 72;
    std::uint16_t unit = RESUNIT_INCH;
    if (resolution) {
        const auto xInches = WholeDotsPerInch(resolution->xPixelsPerMetre);
        const auto yInches = WholeDotsPerInch(resolution->yPixelsPerMetre);
        const bool inches = xInches && yInches;
        x = inches ? *xInches : resolution->xPixelsPerMetre / 100.0;
        y = inches ? *yInches : resolution->yPixelsPerMetre / 100.0;
        unit = inches ? RESUNIT_INCH : RESUNIT_CENTIMETER;
    }
    return TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, unit) && TIFFSetField(tiff, TIFFTAG_XRESOLUTION, x) &&
           TIFFSetField(tiff, TIFFTAG_YRESOLUTION, y);
}

bool SetFields(TIFF* tiff, const TBitmap& bitmap)
{
    return TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(bitmap.GetWidth())) &&
           TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(bitmap.GetHeight())) &&
           TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
           TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) &&
           TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) &&
           TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) &&
           TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
           TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip) && SetResolution(tiff, bitmap.GetResolution());
}

bool WriteRows(TIFF* tiff, const TBitmap& bitmap)
{
    std::vector<std::uint8_t> row(PackedRowBytes(bitmap.GetWidth()));
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        PackBlackAndWhiteRow(bitmap.GetScanline(y), bitmap.GetWidth(), row.data());
        InvertPackedRow(row.data(), bitmap.GetWidth());
        if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) != 1)
            return false;
    }
    return TIFFFlush(tiff) == 1;
}

} // namespace

std::vector<std::uint8_t> EncodeBlackAndWhiteTiff(const TBitmap& bitmap, std::string_view fileName)
{
    assert(!bitmap.Empty());
    MemoryFile file;
    bool written = false;
    if (const auto tiff = OpenInMemory(file))
        written = SetFields(tiff.get(), bitmap) && WriteRows(tiff.get(), bitmap);
    if (file.outOfMemory)
        throw std::bad_alloc();
    if (!written)
        FailToEncode(fileName, file.error);
    return std::move(file.bytes);
}
