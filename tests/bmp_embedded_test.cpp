// BMP files whose pixel data is a whole PNG or JPEG picture: fixtures encoded
// here with libspng's encoder and TurboJPEG's compressor, wrapped in BMP headers.
#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"
#include "encoders.h"

using namespace bmptest;

namespace {

// Passed to ReadBmp as the file's name; error sentences start with it, which EmbeddedError relies
// on when it builds the text it expects.
const char kName[] = "photo.bmp";

// Odd sizes, so that interlace passes, JPEG blocks and BMP row padding all
// come out uneven.
constexpr int kWidth = 13, kHeight = 7;

// Keeps the low 8 bits, so the formulas below may run past 255 and wrap round.
std::uint8_t Byte(int v)
{
    return static_cast<std::uint8_t>(v);
}

// Red depends mostly on x, green only on y and blue on both, so a flipped, shifted or
// channel-swapped picture does not match. Pixel (1, 1) is {22, 219, 93}.
Rgb Colour(int x, int y)
{
    return {Byte(x * 19 + y * 3), Byte(255 - y * 36), Byte((x * y * 7) ^ 0x5A)};
}

// Wraps near the lower right corner: pixel (12, 6) gives 294, stored as 38.
std::uint8_t Level(int x, int y)
{
    return Byte(x * 19 + y * 11);
}

// Alpha is 0 along the top row and the left column, so the pictures with alpha hold fully
// transparent pixels as well as partly opaque ones.
std::uint8_t Alpha(int x, int y)
{
    return Byte(x * y * 9);
}

// As 37 is odd, i * 37 takes 256 different values modulo 256, so no two entries of even the
// largest palette are the same colour.
Rgb PaletteColour(unsigned i)
{
    return {Byte(i * 37), Byte(255 - i * 11), Byte(i * 101)};
}

// Puts the stream where a BMP's rows would be. Width and height go only into the header, so a
// caller can make them disagree with the stream's own. The compression value is 4 for JPEG and 5
// for PNG, and bits per pixel is 0 because the stream carries its own format.
Bytes Embed(const Bytes& stream, std::uint32_t compression, int width = kWidth, int height = kHeight,
            std::uint32_t imageSize = 0)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = 0;
    f.compression = compression;
    f.imageSize = imageSize;
    f.pixels = stream;
    return WriteBmp(f);
}

// States the stream's exact length as the image size; tests of a missing or wrong length call
// Embed directly.
Bytes EmbedPng(const Bytes& png, int width = kWidth, int height = kHeight)
{
    return Embed(png, 5, width, height, static_cast<std::uint32_t>(png.size()));
}

Bytes EmbedJpeg(const Bytes& jpeg, int width = kWidth, int height = kHeight)
{
    return Embed(jpeg, 4, width, height, static_cast<std::uint32_t>(jpeg.size()));
}

// Lists pixels from the top row down and left to right, the order MakePng and DecodeJpeg use for
// their expected pixels.
std::vector<Rgb> PixelsOf(const TBitmap& bitmap)
{
    std::vector<Rgb> pixels;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            pixels.push_back(PixelAt(bitmap, x, y));
    return pixels;
}

// A file that loads gives a text with its size instead of an error, so a test that expects a
// refusal fails with a message showing what was read.
std::string ErrorOf(const Bytes& file)
{
    try {
        const TBitmap bitmap = ReadBmp(file, kName);
        return "(loaded " + std::to_string(bitmap.GetWidth()) + "x" + std::to_string(bitmap.GetHeight()) + ")";
    } catch (const Exception& e) {
        return e.what();
    }
}

// PNG

struct PngCase {
    const char* name;
    std::uint8_t colourType;
    std::uint8_t depth;
    bool interlaced = false;
    friend void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }
};

// A sample of 8 bits as one of depth bits: the top bits, or for 16 bits the
// high byte with a low byte of 0, so that a swapped byte order shows.
std::uint16_t Sample(unsigned depth, std::uint8_t v)
{
    // With v = 0xB7, depth 4 gives 0xB, depth 8 gives 0xB7 and depth 16 gives 0xB700.
    return depth == 16 ? std::uint16_t(v << 8) : std::uint16_t(v >> (8 - depth));
}

// What a grey sample of depth bits reads as in 8 bits.
std::uint8_t GreyOf(unsigned depth, std::uint8_t v)
{
    // Below 8 bits the sample is stretched so that its largest value becomes 255: v = 144 at depth
    // 2 is sample 2, which reads as 170. The division is exact, since 1, 3 and 15 all divide 255.
    // At 16 bits the high byte is v itself.
    return depth >= 8 ? v : Byte(Sample(depth, v) * 255 / ((1 << depth) - 1));
}

// Rows of samples as a PNG stores them: packed from the top bit, 16 bits big-endian.
Bytes PackPng(const std::vector<std::vector<std::uint16_t>>& rows, unsigned depth)
{
    Bytes out;
    for (const auto& row : rows) {
        // Each row starts on a fresh byte: 13 samples of 4 bits are 52 bits, so 7 bytes, with the
        // last 4 bits left 0.
        Bytes packed((row.size() * depth + 7) / 8, 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (depth == 16) {
                packed[2 * i] = Byte(row[i] >> 8);
                packed[2 * i + 1] = Byte(row[i]);
            } else {
                const std::size_t bit = i * depth;
                // At depth 2, sample 5 starts at bit 10, so it goes into byte 1 shifted left by 4.
                // Depths of 1, 2, 4 and 8 divide a byte, so no sample crosses into the next one. A
                // sample must fit its depth, or its upper bits would run into its neighbour.
                packed[bit / 8] |= Byte(row[i] << (8 - depth - bit % 8));
            }
        }
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

struct Picture {
    Bytes stream;
    std::vector<Rgb> expected; // top row first
};

// The test picture in the case's colour type and depth, and what it reads as.
Picture MakePng(const PngCase& c, const std::string& text = {})
{
    // The samples to encode and the colours to expect are built in one pass, so they stay in step.
    const int width = kWidth, height = kHeight;
    const unsigned d = c.depth;
    std::vector<Rgb> palette;
    // The palette has as many entries as the depth can index, 4 at depth 2 and 256 at depth 8; for
    // other colour types it stays empty.
    if (c.colourType == SPNG_COLOR_TYPE_INDEXED)
        for (unsigned i = 0; i < std::min(1u << d, 256u); ++i)
            palette.push_back(PaletteColour(i));
    Picture picture;
    std::vector<std::vector<std::uint16_t>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint16_t>& row = rows.emplace_back();
        for (int x = 0; x < width; ++x) {
            const Rgb colour = Colour(x, y);
            const std::uint8_t level = Level(x, y), alpha = Alpha(x, y), grey = GreyOf(d, level);
            switch (c.colourType) {
            case SPNG_COLOR_TYPE_GRAYSCALE:
            case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
                row.push_back(Sample(d, level));
                // Alpha follows its grey sample in the row but does not touch the expected colour,
                // so the reader must give the grey level unblended even where alpha is 0.
                if (c.colourType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA)
                    row.push_back(Sample(d, alpha));
                picture.expected.push_back({grey, grey, grey});
                break;
            case SPNG_COLOR_TYPE_INDEXED: {
                // The remainder keeps the index inside the palette. Each row starts 3 entries
                // further on, so at depth 2 row 1 reads 3, 0, 1, 2; at depth 8 the indices reach
                // only 30.
                const unsigned index = static_cast<unsigned>(x + 3 * y) % palette.size();
                row.push_back(static_cast<std::uint16_t>(index));
                picture.expected.push_back(palette[index]);
                break;
            }
            default: // truecolour, with or without alpha
                // At 16 bits each sample is v * 256, so the expected value is just its high byte.
                // As with grey, an alpha sample leaves the expected colour unchanged.
                for (std::uint8_t v : {colour.r, colour.g, colour.b})
                    row.push_back(Sample(d, v));
                if (c.colourType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA)
                    row.push_back(Sample(d, alpha));
                picture.expected.push_back(colour);
            }
        }
    }
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(width);
    ihdr.height = static_cast<std::uint32_t>(height);
    ihdr.bit_depth = c.depth;
    ihdr.color_type = c.colourType;
    // PackPng gives the rows in plain order either way; splitting them into passes is left to the
    // encoder.
    ihdr.interlace_method = c.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    picture.stream = EncodePng(ihdr, PackPng(rows, d), palette, text);
    return picture;
}

Bytes Png()
{
    return MakePng({"Rgb8", SPNG_COLOR_TYPE_TRUECOLOR, 8}).stream;
}

// JPEG

struct JpegCase {
    const char* name;
    int subsampling;
    int flags = 0;
    friend void PrintTo(const JpegCase& c, std::ostream* out) { *out << c.name; }
};

using JpegHandle = std::unique_ptr<void, decltype(&tjDestroy)>;

// The test picture compressed from pixels of format, 3 or 4 bytes each.
Bytes EncodeJpeg(const JpegCase& c, int format = TJPF_RGB)
{
    // TJPF_RGB takes 3 bytes a pixel and TJPF_CMYK 4.
    const int size = tjPixelSize[format];
    Bytes pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb colour = Colour(x, y);
            pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, Alpha(x, y)});
            // Four bytes are put in for each pixel and the end is then cut back to the format's
            // size: RGB loses the alpha byte, while CMYK keeps all four values as its channels.
            pixels.resize(pixels.size() - 4 + static_cast<std::size_t>(size));
        }
    // The namespace is needed to reach the shared encoder, as this function has the same name.
    return bmptest::EncodeJpeg(pixels, kWidth, kHeight, format, c.subsampling, c.flags);
}

// What TurboJPEG itself makes of the stream.
std::vector<Rgb> DecodeJpeg(const Bytes& stream)
{
    // The unique_ptr calls tjDestroy when the function returns, also after a failed expectation.
    const JpegHandle jpeg(tjInitDecompress(), tjDestroy);
    Bytes rgb(3 * std::size_t{kWidth} * kHeight);
    // A pitch of 0 means rows without padding, 39 bytes each, which the buffer size and the loop
    // below count on. No flags are set, so this is TurboJPEG's default decoding, and the reader
    // has to match it exactly.
    EXPECT_EQ(tjDecompress2(jpeg.get(), stream.data(), stream.size(), rgb.data(), kWidth, 0, kHeight, TJPF_RGB, 0), 0)
        << tjGetErrorStr2(jpeg.get());
    std::vector<Rgb> pixels;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return pixels;
}

Bytes Jpeg()
{
    return EncodeJpeg({"420", TJSAMP_420});
}

// Turns a case's name into the test's name, so names must be unique within a suite and made of
// letters, digits or underscores.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace

class EmbeddedPng : public testing::TestWithParam<PngCase> {};

TEST_P(EmbeddedPng, ReadsEveryPixelExactly)
{
    const Picture picture = MakePng(GetParam());
    const TBitmap bitmap = ReadBmp(EmbedPng(picture.stream), kName);
    // The sizes are asserted first, so a wrong size is reported by itself and not as a long list
    // of differing pixels.
    ASSERT_EQ(bitmap.GetWidth(), kWidth);
    ASSERT_EQ(bitmap.GetHeight(), kHeight);
    EXPECT_EQ(PixelsOf(bitmap), picture.expected);
}

// Covers every colour type, with depths below 8 bits for grey and palette, and interlacing both
// for samples smaller than a byte and for the largest pixels, 8 bytes each.
INSTANTIATE_TEST_SUITE_P(
    Bmp, EmbeddedPng,
    testing::Values(PngCase{"Rgb8", SPNG_COLOR_TYPE_TRUECOLOR, 8}, PngCase{"Rgb16", SPNG_COLOR_TYPE_TRUECOLOR, 16},
                    PngCase{"Rgba8", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8},
                    PngCase{"Rgba16", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16},
                    PngCase{"Grey1", SPNG_COLOR_TYPE_GRAYSCALE, 1}, PngCase{"Grey2", SPNG_COLOR_TYPE_GRAYSCALE, 2},
                    PngCase{"Grey4", SPNG_COLOR_TYPE_GRAYSCALE, 4}, PngCase{"Grey8", SPNG_COLOR_TYPE_GRAYSCALE, 8},
                    PngCase{"Grey16", SPNG_COLOR_TYPE_GRAYSCALE, 16},
                    PngCase{"GreyAlpha8", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8},
                    PngCase{"GreyAlpha16", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16},
                    PngCase{"Palette1", SPNG_COLOR_TYPE_INDEXED, 1}, PngCase{"Palette2", SPNG_COLOR_TYPE_INDEXED, 2},
                    PngCase{"Palette4", SPNG_COLOR_TYPE_INDEXED, 4}, PngCase{"Palette8", SPNG_COLOR_TYPE_INDEXED, 8},
                    PngCase{"Rgb8Interlaced", SPNG_COLOR_TYPE_TRUECOLOR, 8, true},
                    PngCase{"Rgba16Interlaced", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, true},
                    PngCase{"Grey1Interlaced", SPNG_COLOR_TYPE_GRAYSCALE, 1, true},
                    PngCase{"Palette2Interlaced", SPNG_COLOR_TYPE_INDEXED, 2, true}),
    CaseName<PngCase>);

class EmbeddedJpeg : public testing::TestWithParam<JpegCase> {};

TEST_P(EmbeddedJpeg, ReadsWhatTurboJpegDecodes)
{
    const Bytes stream = EncodeJpeg(GetParam());
    const TBitmap bitmap = ReadBmp(EmbedJpeg(stream), kName);
    ASSERT_EQ(bitmap.GetWidth(), kWidth);
    ASSERT_EQ(bitmap.GetHeight(), kHeight);
    // JPEG is lossy, so the pixels are compared with TurboJPEG's own decoding of the same stream
    // and not with Colour.
    EXPECT_EQ(PixelsOf(bitmap), DecodeJpeg(stream));
}

INSTANTIATE_TEST_SUITE_P(Bmp, EmbeddedJpeg,
                         testing::Values(JpegCase{"Subsampled444", TJSAMP_444}, JpegCase{"Subsampled422", TJSAMP_422},
                                         JpegCase{"Subsampled420", TJSAMP_420}, JpegCase{"Subsampled440", TJSAMP_440},
                                         JpegCase{"Grey", TJSAMP_GRAY},
                                         JpegCase{"Progressive", TJSAMP_420, TJFLAG_PROGRESSIVE}),
                         CaseName<JpegCase>);

// The stream is the image size's bytes from the pixel offset, or with image
// size 0 the rest of the file.
TEST(EmbeddedStream, EndsAtTheImageSizeOrTheFile)
{
    const Picture picture = MakePng({"Rgb8", SPNG_COLOR_TYPE_TRUECOLOR, 8});
    Bytes trailed = picture.stream;
    trailed.insert(trailed.end(), {'j', 'u', 'n', 'k'});
    const auto size = static_cast<std::uint32_t>(picture.stream.size());
    // The four added bytes lie in the file but beyond the image size, and must not disturb the
    // picture.
    EXPECT_EQ(PixelsOf(ReadBmp(Embed(trailed, 5, kWidth, kHeight, size), kName)), picture.expected);
    EXPECT_EQ(PixelsOf(ReadBmp(Embed(picture.stream, 5), kName)), picture.expected);
}

// A comment of 2 MiB, compressed, in a picture of a few hundred bytes: passed
// over unread, as every chunk this reader has no use for.
TEST(EmbeddedStream, PassesOverABigComment)
{
    const Picture picture = MakePng({"Rgb8", SPNG_COLOR_TYPE_TRUECOLOR, 8}, std::string(2 << 20, 'a'));
    EXPECT_EQ(PixelsOf(ReadBmp(EmbedPng(picture.stream), kName)), picture.expected);
}

// Every way an embedded picture is refused, and the sentence it says.
struct EmbeddedErrorCase {
    const char* name;
    // A function, so that the file is built when its test runs and not while the cases are being
    // registered.
    std::function<Bytes()> file;
    std::string said; // after "photo.bmp: "
    friend void PrintTo(const EmbeddedErrorCase& c, std::ostream* out) { *out << c.name; }
};

class EmbeddedError : public testing::TestWithParam<EmbeddedErrorCase> {};

TEST_P(EmbeddedError, IsRefusedWithAClearSentence)
{
    // The whole sentence is compared, so changing the reader's wording, or the libraries' messages
    // quoted in it, means changing the cases below.
    EXPECT_EQ(ErrorOf(GetParam().file()), std::string(kName) + ": " + GetParam().said);
}

// Works on its own copy of the stream. keep must not exceed the stream's size, since resize would
// then add zero bytes.
Bytes Cut(Bytes stream, std::size_t keep)
{
    stream.resize(keep);
    return stream;
}

// Each byte is widened to 32 unsigned bits before the shift; a plain uint8_t would become an int,
// and a high top byte would not fit it.
std::uint32_t U32BigEndian(const std::uint8_t* b)
{
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// A PNG with one byte of its pixel data chunk changed: a byte of its zlib
// data, with the chunk's CRC made to match, or a byte of the CRC.
Bytes DamagedPng(bool checksum)
{
    Bytes png = Png();
    const std::string idat = "IDAT";
    const auto type = std::search(png.begin(), png.end(), idat.begin(), idat.end());
    // A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so the length
    // stands just before the type found above.
    const std::uint32_t length = U32BigEndian(&type[-4]);
    if (checksum) {
        // This is the first byte of the CRC. It is left wrong on purpose, so the chunk is refused
        // for its checksum although its data is intact.
        type[4 + length] ^= 0x10;
        return png;
    }
    // The data starts at type[4] with the 2-byte zlib header, so this changes the first byte of
    // the compressed data behind it.
    type[6] ^= 0x10;
    // Without matching CRCs the decoder would report the checksum and never reach the damaged
    // data.
    MendPngCrcs(png);
    return png;
}

// A small PNG with a comment of 2 MiB, compressed to a few kilobytes: more
// than the reader lets libspng inflate for a stream this small.
// A JPEG of CMYK pixels, which TurboJPEG stores as YCCK.
Bytes CmykJpeg()
{
    return EncodeJpeg({"Cmyk", TJSAMP_444}, TJPF_CMYK);
}

// The cuts are chosen by what they remove. 12 bytes off a PNG is its whole closing chunk, so the
// pixels are complete but the end is missing; 8 bytes off a JPEG takes the 2-byte end marker and
// some of the data before it. Byte 54 is where the 14-byte file header and the 40-byte info header
// end. Some cases encode the picture again just to learn its size, which relies on the encoder
// giving the same bytes each time.
INSTANTIATE_TEST_SUITE_P(
    Bmp, EmbeddedError,
    testing::Values(
        EmbeddedErrorCase{"PngNarrowerThanTheHeader", [] { return EmbedPng(Png(), kWidth + 1); },
                          "the file is damaged: its embedded PNG picture is 13 x 7 pixels, but its header says 14 x 7"},
        EmbeddedErrorCase{"PngWiderThanTheHeader", [] { return EmbedPng(Png(), kWidth - 1); },
                          "the file is damaged: its embedded PNG picture is 13 x 7 pixels, but its header says 12 x 7"},
        EmbeddedErrorCase{"PngTallerThanTheHeader", [] { return EmbedPng(Png(), kWidth, kHeight - 1); },
                          "the file is damaged: its embedded PNG picture is 13 x 7 pixels, but its header says 13 x 6"},
        EmbeddedErrorCase{"JpegOtherThanTheHeader", [] { return EmbedJpeg(Jpeg(), kWidth, kHeight + 1); },
                          "the file is damaged: its embedded JPEG picture is 13 x 7 pixels, but its header says 13 x 8"},
        EmbeddedErrorCase{"PngPixelDataDamaged", [] { return EmbedPng(DamagedPng(false)); },
                          "the file is damaged: its embedded PNG picture cannot be decoded: IDAT stream error"},
        EmbeddedErrorCase{"PngChecksumDamaged", [] { return EmbedPng(DamagedPng(true)); },
                          "the file is damaged: its embedded PNG picture cannot be decoded: invalid chunk checksum"},
        EmbeddedErrorCase{"NotAPng", [] { return EmbedPng(Jpeg()); },
                          "the file is damaged: its embedded PNG picture cannot be decoded: invalid signature"},
        EmbeddedErrorCase{"NotAJpeg", [] { return EmbedJpeg(Png()); },
                          "the file is damaged: its embedded JPEG picture cannot be decoded: Not a JPEG file: starts with 0x89 0x50"},
        EmbeddedErrorCase{"PngCutShortInItsPixels", [] { return Embed(Cut(Png(), Png().size() / 2), 5); },
                          "the file is damaged: its embedded PNG picture cannot be decoded: end of stream"},
        EmbeddedErrorCase{"PngCutShortAfterItsPixels", [] { return Embed(Cut(Png(), Png().size() - 12), 5); },
                          "the file is damaged: its embedded PNG picture cannot be decoded: end of stream"},
        EmbeddedErrorCase{"PngCutShortByTheImageSize",
                          [] { return Embed(Png(), 5, kWidth, kHeight, static_cast<std::uint32_t>(Png().size() / 2)); },
                          "the file is damaged: its embedded PNG picture cannot be decoded: end of stream"},
        EmbeddedErrorCase{"JpegCutShort", [] { return Embed(Cut(Jpeg(), Jpeg().size() - 8), 4); },
                          "the file is damaged: its embedded JPEG picture cannot be decoded: Premature end of JPEG file"},
        EmbeddedErrorCase{"ImageSizeBeyondTheFile",
                          [] { return Embed(Png(), 5, kWidth, kHeight, static_cast<std::uint32_t>(Png().size() + 1)); },
                          "the file is damaged: its embedded PNG picture ends at byte " +
                              std::to_string(Png().size()) + " of " + std::to_string(Png().size() + 1)},
        EmbeddedErrorCase{"NoStreamAtAll", [] { return Embed({}, 4); },
                          "the file is damaged: it ends at byte 54, where its embedded JPEG picture should start"},
        EmbeddedErrorCase{"CmykJpeg", [] { return EmbedJpeg(CmykJpeg()); },
                          "this kind of BMP cannot be shown: embedded JPEG pictures of CMYK colours are not "
                          "supported"}),
    CaseName<EmbeddedErrorCase>);
