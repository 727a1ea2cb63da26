// A picture's resolution from each kind of file it comes in, through the
// binarization, into each result file that holds one, read back by the
// format's own reader.
#include <turbojpeg.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/bytesource.h"
#include "formats/picture.h"
#include "formats/write/result.h"
#include "imaging/binarize.h"
#include "encoders.h"
#include "result_decode.h"

namespace {

using bmptest::Bytes;

constexpr int kWidth = 16, kHeight = 8;

Bytes Grey()
{
    return Bytes(3 * kWidth * kHeight, 200);
}

// A BMP file at x by y pixels a metre, of 24-bit rows or holding a PNG stream.
Bytes BmpAt(std::uint32_t x, std::uint32_t y, const Bytes& png = {})
{
    bmptest::BmpFields fields;
    fields.width = kWidth;
    fields.height = kHeight;
    fields.pixels = png.empty() ? Grey() : png; // 48 bytes a row: no padding
    if (!png.empty()) {
        fields.bitsPerPixel = 0;
        fields.compression = 5; // BI_PNG
        fields.imageSize = static_cast<std::uint32_t>(png.size());
    }
    Bytes file = bmptest::WriteBmp(fields);
    bmptest::Put32(file, 38, x);
    bmptest::Put32(file, 42, y);
    return file;
}

// A pHYs chunk right after the header.
Bytes PngAt(std::uint32_t x, std::uint32_t y, std::uint8_t unit)
{
    Bytes file = bmptest::EncodeRgbPng(kWidth, kHeight, Grey());
    const Bytes chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's',
                         std::uint8_t(x >> 24), std::uint8_t(x >> 16), std::uint8_t(x >> 8), std::uint8_t(x),
                         std::uint8_t(y >> 24), std::uint8_t(y >> 16), std::uint8_t(y >> 8), std::uint8_t(y),
                         unit, 0, 0, 0, 0};
    file.insert(file.begin() + 8 + 25, chunk.begin(), chunk.end());
    bmptest::MendPngCrcs(file);
    return file;
}

// TurboJPEG's stream, whose JFIF segment comes first, given a density.
Bytes JpegAt(std::uint8_t unit, std::uint16_t x, std::uint16_t y)
{
    Bytes file = bmptest::EncodeJpeg(Grey(), kWidth, kHeight, TJPF_BGR, TJSAMP_444);
    EXPECT_EQ(std::memcmp(file.data() + 6, "JFIF", 5), 0);
    file[13] = unit;
    file[14] = std::uint8_t(x >> 8);
    file[15] = std::uint8_t(x);
    file[16] = std::uint8_t(y >> 8);
    file[17] = std::uint8_t(y);
    return file;
}

// An Exif segment after the start marker, its IFD0 little-endian: XResolution
// and YResolution as x / denominator, ResolutionUnit, Orientation.
Bytes WithExifDensity(Bytes jpeg, std::uint32_t x, std::uint32_t denominator, std::uint8_t unit,
                      std::uint8_t orientation)
{
    const auto u32 = [](std::uint32_t v) {
        return Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    };
    Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 4, 0,
                     0x1A, 0x01, 5, 0, 1, 0, 0, 0, 62, 0, 0, 0,  // XResolution at 62
                     0x1B, 0x01, 5, 0, 1, 0, 0, 0, 62, 0, 0, 0,  // YResolution, the same
                     0x28, 0x01, 3, 0, 1, 0, 0, 0, unit, 0, 0, 0, // ResolutionUnit
                     0x12, 0x01, 3, 0, 1, 0, 0, 0, orientation, 0, 0, 0,
                     0, 0, 0, 0}; // no next IFD
    for (const Bytes& part : {u32(x), u32(denominator)})
        segment.insert(segment.end(), part.begin(), part.end());
    segment[3] = std::uint8_t(segment.size() - 2);
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// With a turn of a quarter (Exif orientation 6) the picture's across is the file's down.
Bytes TurnedJpegAt(std::uint16_t x, std::uint16_t y)
{
    return WithExifDensity(JpegAt(1, x, y), 72, 1, 2, 6);
}

struct Case {
    const char* name;
    Bytes file;
    std::optional<TResolution> resolution; // pixels a metre, as read
    decode::TiffDensity tiff;              // as the TIFF file says it
};

std::vector<Case> Cases()
{
    const decode::TiffDensity unknown{RESUNIT_INCH, 72, 72};
    return {
        {"BMP 96 x 72 dpi", BmpAt(3780, 2835), TResolution{3780, 2835}, {RESUNIT_INCH, 96, 72}},
        {"BMP 40 dpcm", BmpAt(4000, 4000), TResolution{4000, 4000}, {RESUNIT_CENTIMETER, 40, 40}},
        {"BMP of 0 ppm", BmpAt(0, 0), std::nullopt, unknown},
        {"BMP of a negative ppm", BmpAt(0xFFFFFFFF, 2835), std::nullopt, unknown},
        {"BMP of 0 ppm holding a PNG of 300 dpi", BmpAt(0, 0, PngAt(11811, 11811, 1)), TResolution{11811, 11811},
         {RESUNIT_INCH, 300, 300}},
        {"BMP of 72 dpi holding a PNG of 300 dpi", BmpAt(2835, 2835, PngAt(11811, 11811, 1)),
         TResolution{2835, 2835}, {RESUNIT_INCH, 72, 72}},
        {"PNG pHYs 300 dpi", PngAt(11811, 11811, 1), TResolution{11811, 11811}, {RESUNIT_INCH, 300, 300}},
        {"PNG pHYs of shape only", PngAt(2, 1, 0), std::nullopt, unknown},
        {"PNG without pHYs", bmptest::EncodeRgbPng(kWidth, kHeight, Grey()), std::nullopt, unknown},
        {"JPEG JFIF 300 dpi", JpegAt(1, 300, 300), TResolution{11811, 11811}, {RESUNIT_INCH, 300, 300}},
        {"JPEG JFIF 118 dpcm", JpegAt(2, 118, 118), TResolution{11800, 11800}, {RESUNIT_CENTIMETER, 118, 118}},
        {"JPEG JFIF 200 x 100 dpi turned", TurnedJpegAt(200, 100), TResolution{3937, 7874},
         {RESUNIT_INCH, 100, 200}},
        {"JPEG Exif 600/2 dpi", WithExifDensity(JpegAt(0, 1, 1), 600, 2, 2, 1), TResolution{11811, 11811},
         {RESUNIT_INCH, 300, 300}},
        {"JPEG Exif 1200/10 dpcm", WithExifDensity(JpegAt(0, 1, 1), 1200, 10, 3, 1), TResolution{12000, 12000},
         {RESUNIT_CENTIMETER, 120, 120}},
        {"JPEG Exif without unit", WithExifDensity(JpegAt(0, 1, 1), 200, 1, 1, 1), std::nullopt, unknown},
        {"JPEG JFIF before Exif", WithExifDensity(JpegAt(1, 150, 150), 600, 1, 2, 1), TResolution{5906, 5906},
         {RESUNIT_INCH, 150, 150}},
        {"JPEG of aspect only", JpegAt(0, 1, 1), std::nullopt, unknown},
    };
}

TEST(ResultResolution, GoesFromEachKindOfFileIntoEachResultFile)
{
    for (const Case& c : Cases()) {
        MemoryBytes source(c.file);
        const TBitmap picture = ReadPicture(source, c.name, {});
        EXPECT_EQ(picture.GetResolution(), c.resolution) << c.name;
        const TBitmap result = *BinarizeBitmap(picture, 128);
        EXPECT_EQ(decode::PngResolution(EncodeResult(ResultFormat::Png, result, "out.png")), c.resolution) << c.name;
        EXPECT_EQ(decode::BmpResolution(EncodeResult(ResultFormat::Bmp, result, "out.bmp")),
                  c.resolution.value_or(TResolution{2835, 2835}))
            << c.name;
        EXPECT_EQ(decode::TiffResolution(EncodeResult(ResultFormat::Tiff, result, "out.tif")), c.tiff) << c.name;
    }
}

} // namespace
