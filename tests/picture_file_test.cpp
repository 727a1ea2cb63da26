// PNG and JPEG files of their own, told from BMP files by their content:
// fixtures encoded here with libspng's encoder and TurboJPEG's compressor.
#include <gtest/gtest.h>
#include <spng.h>
#include <turbojpeg.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/bmp/bmp.h"
#include "formats/picture.h"
#include "formats/png/pngrows.h"
#include "bmp_writer.h"
#include "child.h"
#include "core/exception.h"
#include "core/memorybudget.h"
#include "encoders.h"
#include "split.h"
#include "targets.h"

using namespace bmptest;

namespace {

// Thirteen pixels of 1 bit fill one byte and five bits of a second, so the last three bits of such
// a row are padding that must not turn into pixels.
constexpr int kWidth = 13, kHeight = 7; // odd, so that passes, blocks and padding come out uneven

// Keeps the low 8 bits, and the callers count on that: colour formulas wrap (259 becomes 3), and
// the writers of big-endian numbers pass a shifted value without masking it.
std::uint8_t Byte(unsigned v)
{
    return static_cast<std::uint8_t>(v);
}

// Loads a picture from memory through the same ReadPicture call for PNG, JPEG and BMP. The name
// serves the messages of errors, and check is handed on so that a test can watch or stop the load;
// the byte source lives just for this call.
TBitmap Read(const Bytes& file, const char* name, const PictureCheck& check = {})
{
    MemoryBytes source(file);
    return ReadPicture(source, name, check);
}

// Turns both outcomes into one string that a test can compare. A picture that loads against
// expectation shows up in the failure message as its size, such as "(loaded 13x7)", instead of as
// a missing exception.
std::string ErrorOf(const Bytes& file, const char* name)
{
    try {
        const TBitmap bitmap = Read(file, name);
        return "(loaded " + std::to_string(bitmap.GetWidth()) + "x" + std::to_string(bitmap.GetHeight()) + ")";
    } catch (const Exception& e) {
        return e.what();
    }
}

// Goes row by row from y = 0, the order in which MakePng and TurboJpegPixels list their colours,
// so that the vectors can be compared directly.
std::vector<Rgb> PixelsOf(const TBitmap& bitmap)
{
    std::vector<Rgb> pixels;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            pixels.push_back(PixelAt(bitmap, x, y));
    return pixels;
}

// PNG

struct PngCase {
    const char* name;
    std::uint8_t colourType;
    std::uint8_t depth;
    // This and the two fields after it are set by position in the lists of cases: the first bool
    // is interlaced, the second keyed, then the filters. A case that names a filter therefore has
    // to spell out both bools.
    bool interlaced = false;
    bool keyed = false; // a tRNS chunk: the colour of pixel (0, 0) transparent, or palette entries translucent
    int filters = SPNG_FILTER_CHOICE_ALL; // the row filters the encoder may choose from
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a
    // dump of the struct's bytes.
    friend void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }
};

// The number of samples stored for a pixel. Greyscale falls to the default, and so does a palette
// picture, whose one sample is an index and not a colour.
int Channels(std::uint8_t colourType)
{
    switch (colourType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
    }
}

// Sample c of pixel (x, y), spread over the whole range of the depth, the
// low byte of 16-bit samples included, so that rounding shows.
unsigned Sample(const PngCase& c, int x, int y, int channel)
{
    // The value depends on nothing but the case, position and channel, so MakePng and Expected can
    // each call Sample and agree. The last multiplication is unsigned and wraps round, which is
    // defined; the sum before it is signed and has to fit an int, as it does for the sizes used
    // here.
    const unsigned mixed = static_cast<unsigned>(x * 7919 + y * 104729 + channel * 15485863) * 2654435761u;
    // Palette indices stay below 16 even at a depth of 8, since the fixture's palette has no more
    // than 16 entries; an index past the palette would make the file invalid. At a depth of 2 the
    // range is 4, for indices and grey levels alike.
    const unsigned range = c.colourType == SPNG_COLOR_TYPE_INDEXED ? 1u << std::min<unsigned>(c.depth, 4)
                                                                   : 1u << c.depth;
    return (mixed >> 8) % range;
}

// A sample as 8 bits, the way a viewer shows it: scaled, 16 bits rounded.
double Level(unsigned depth, unsigned sample)
{
    // 65535 / 257 is 255, so dividing by 257 maps the 16-bit range exactly onto 8 bits. A smaller
    // depth is stretched: a 2-bit sample of 1 becomes 1 * 255 / 3 = 85. The 16-bit result is
    // rounded here already, before any blending, so a blend starts from whole levels.
    return depth == 16 ? std::round(sample / 257.0) : sample * 255.0 / ((1u << depth) - 1);
}

// Blends a level of 0 to 255 with a white background and rounds once, at the end. An alpha of 255
// leaves the level as it is, 0 gives 255, and a black sample at alpha 128 gives 127. The result
// cannot leave 0 to 255.
std::uint8_t OverWhite(double level, double alpha)
{
    return Byte(static_cast<unsigned>(std::lround(level * alpha / 255 + (255 - alpha))));
}

Rgb PaletteColour(unsigned i)
{
    // The products wrap at 256, which scatters the colours: entry 7 has red 259 - 256 = 3. With 16
    // entries green runs from 255 down to 90 without wrapping.
    return {Byte(i * 37), Byte(255 - i * 11), Byte(i * 101)};
}

// Entry 0 is opaque and entry 6 has 15 left; from entry 7 on the subtraction wraps, 255 - 280
// giving 231. A translucent palette thus mixes high and low alphas in no simple order.
std::uint8_t PaletteAlpha(unsigned i)
{
    return Byte(255 - i * 40);
}

// An encoded file together with the colours a right reading must give, row by row from the top,
// with transparency already blended over white.
struct PngFixture {
    Bytes file;
    std::vector<Rgb> expected;
};

// Packs the samples of one row the way PNG stores them: the first sample in the highest bits,
// 16-bit samples high byte first. MakePng calls it once a row because PNG starts a new row on a
// new byte; packing several rows together would run them into each other.
Bytes Pack(const std::vector<unsigned>& samples, unsigned depth)
{
    // Rounded up to whole bytes and zeroed, since the samples below 16 bits are put in by OR.
    // Thirteen 1-bit samples need (13 + 7) / 8 = 2 bytes.
    Bytes packed((samples.size() * depth + 7) / 8, 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (depth == 16) {
            packed[2 * i] = Byte(samples[i] >> 8);
            packed[2 * i + 1] = Byte(samples[i]);
        } else {
            // At a depth of 2, sample 5 starts at bit 10: byte 1, with a shift of 8 - 2 - 10 % 8 =
            // 4, which puts it in the second pair of bits from the top. At a depth of 8 the shift
            // is 0.
            packed[i * depth / 8] |= Byte(samples[i] << (8 - depth - i * depth % 8));
        }
    }
    return packed;
}

// Works out the colour of a pixel independently of the reader under test, from the samples the
// file was made of. The transparency comes from one of three places: a palette entry's alpha, the
// key colour, or the last channel.
Rgb Expected(const PngCase& c, int x, int y, const std::vector<unsigned>& key)
{
    const int channels = Channels(c.colourType);
    std::vector<unsigned> s;
    for (int ch = 0; ch < channels; ++ch)
        s.push_back(Sample(c, x, y, ch));
    if (c.colourType == SPNG_COLOR_TYPE_INDEXED) {
        const Rgb p = PaletteColour(s[0]);
        const double alpha = c.keyed ? PaletteAlpha(s[0]) : 255;
        return {OverWhite(p.r, alpha), OverWhite(p.g, alpha), OverWhite(p.b, alpha)};
    }
    const bool alphaChannel = channels == 2 || channels == 4;
    // The key is compared with the raw samples at their full depth, before they are scaled to 8
    // bits. Two 16-bit colours that differ just in a low byte may look the same when shown, yet a
    // single one of them is transparent. A match has no opacity at all, hence plain white.
    if (!alphaChannel && c.keyed && std::equal(key.begin(), key.end(), s.begin()))
        return {255, 255, 255};
    const double alpha = alphaChannel ? Level(c.depth, s.back()) : 255;
    // Grey pictures use sample 0 for red, green and blue; with three or four channels the sample
    // is the one of the colour asked for.
    const auto colour = [&](int ch) { return OverWhite(Level(c.depth, s[channels >= 3 ? ch : 0]), alpha); };
    return {colour(0), colour(1), colour(2)};
}

// Builds the pixel data and the expected colours from the same Sample values, then has libspng
// encode the data. The height must not be 0, as it divides the number of samples to find the
// length of a row.
PngFixture MakePng(const PngCase& c, int width = kWidth, int height = kHeight)
{
    PngFixture fixture;
    std::vector<unsigned> samples;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int ch = 0; ch < Channels(c.colourType); ++ch)
                samples.push_back(Sample(c, x, y, ch));
    std::vector<unsigned> key;
    // The key is the colour of pixel (0, 0), so at least one pixel matches it. Sample gives 0 for
    // channel 0 there, which makes the key of a grey picture black: a reader that ignored the key
    // would show black where white is expected.
    for (int ch = 0; ch < Channels(c.colourType); ++ch)
        key.push_back(Sample(c, 0, 0, ch));
    Bytes data;
    const std::size_t perRow = samples.size() / height;
    for (int y = 0; y < height; ++y) {
        const Bytes row = Pack({samples.begin() + y * perRow, samples.begin() + (y + 1) * perRow}, c.depth);
        data.insert(data.end(), row.begin(), row.end());
        for (int x = 0; x < width; ++x)
            fixture.expected.push_back(Expected(c, x, y, key));
    }
    std::vector<Rgb> palette;
    spng_trns trns{};
    if (c.colourType == SPNG_COLOR_TYPE_INDEXED) {
        for (unsigned i = 0; i < 16; ++i) {
            palette.push_back(PaletteColour(i));
            trns.type3_alpha[i] = PaletteAlpha(i);
        }
        // PNG allows a palette no more entries than the depth can index: 2 at a depth of 1, 4 at
        // 2. At 4 and 8 the 16 entries stay. The alpha count below follows the shortened palette,
        // because a tRNS chunk may not have more entries than the palette.
        palette.resize(std::min<std::size_t>(palette.size(), 1u << c.depth));
        trns.n_type3_entries = static_cast<std::uint32_t>(palette.size());
    } else if (c.colourType == SPNG_COLOR_TYPE_GRAYSCALE) {
        trns.gray = static_cast<std::uint16_t>(key[0]);
    } else if (c.colourType == SPNG_COLOR_TYPE_TRUECOLOR) {
        trns.red = static_cast<std::uint16_t>(key[0]);
        trns.green = static_cast<std::uint16_t>(key[1]);
        trns.blue = static_cast<std::uint16_t>(key[2]);
    }
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = c.depth;
    ihdr.color_type = c.colourType;
    ihdr.interlace_method = c.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    // trns is filled in for palette, grey and RGB cases whether they are keyed or not; it gets
    // into the file just when the case asks for it.
    fixture.file = EncodePng(ihdr, data, palette, {}, c.keyed ? &trns : nullptr, c.filters);
    return fixture;
}

Bytes SmallPng()
{
    return MakePng({"Rgb8", SPNG_COLOR_TYPE_TRUECOLOR, 8}).file;
}

// JPEG

Bytes RgbPixels(int width, int height, const std::function<Rgb(int, int)>& colour)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            pixels.insert(pixels.end(), {c.r, c.g, c.b});
        }
    return pixels;
}

// Encodes a pattern of smooth red and green with an uneven blue, in the subsampling asked for.
// Without flags the stream is a baseline one, which HugeJpeg relies on to find the frame header;
// TJFLAG_PROGRESSIVE makes it one of several scans.
Bytes MakeJpeg(int subsampling, int flags = 0, int width = kWidth, int height = kHeight)
{
    const Bytes pixels = RgbPixels(width, height, [](int x, int y) {
        return Rgb{Byte(x * 19 + y * 3), Byte(255 - y * 36), Byte((x * y * 7) ^ 0x5A)};
    });
    return EncodeJpeg(pixels, width, height, TJPF_RGB, subsampling, flags);
}

// What TurboJPEG itself makes of the stream, top row first.
std::vector<Rgb> TurboJpegPixels(const Bytes& stream, int width, int height)
{
    const std::unique_ptr<void, decltype(&tjDestroy)> jpeg(tjInitDecompress(), tjDestroy);
    Bytes rgb(3 * static_cast<std::size_t>(width) * height);
    // A pitch of 0 means rows without padding, 3 * width bytes apart, as the loop below expects.
    // The check is an EXPECT because GoogleTest's ASSERT macros return without a value and so
    // cannot stand in a function that returns one.
    EXPECT_EQ(tjDecompress2(jpeg.get(), stream.data(), stream.size(), rgb.data(), width, 0, height, TJPF_RGB, 0), 0)
        << tjGetErrorStr2(jpeg.get());
    std::vector<Rgb> pixels;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    return pixels;
}

// The stream with its last scan repeated, so that it has scans in all.
Bytes WithScans(Bytes jpeg, std::size_t scans)
{
    // A scan starts with the bytes FF DA. Compressed data cannot imitate that marker, since JPEG
    // puts a 00 after an FF byte there. The stream must have at least one scan, or starts.back()
    // has nothing to return.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA)
            starts.push_back(at);
    // The copy runs from the last scan's header up to the two bytes of the end marker, and the
    // copies go in before that marker. A stream of 6 scans asked for 21 gets 15 copies; one that
    // has enough already comes back unchanged.
    const Bytes last(jpeg.begin() + static_cast<std::ptrdiff_t>(starts.back()), jpeg.end() - 2); // up to the end marker
    for (std::size_t n = starts.size(); n < scans; ++n)
        jpeg.insert(jpeg.end() - 2, last.begin(), last.end());
    return jpeg;
}

std::size_t ScansIn(const Bytes& jpeg)
{
    std::size_t scans = 0;
    for (std::size_t at = 0; at + 1 < jpeg.size(); ++at)
        scans += jpeg[at] == 0xFF && jpeg[at + 1] == 0xDA;
    return scans;
}

// Grey has a single component, so a scan goes over the pixels of the whole picture. That makes the
// number of scans equal to the number of passes, and the expected messages can say 21 scans and 21
// passes.
Bytes GreyProgressiveJpeg()
{
    return MakeJpeg(TJSAMP_GRAY, TJFLAG_PROGRESSIVE);
}

// Wraps a whole PNG or JPEG stream as the pixel data of a BMP. The callers pass compression 4 for
// JPEG and 5 for PNG, the numbers BMP gives them. The BMP header states 13 x 7 pixels, so the
// stream should be of that size too.
Bytes Embed(const Bytes& stream, std::uint32_t compression)
{
    BmpFields f;
    f.width = kWidth;
    f.height = kHeight;
    f.bitsPerPixel = 0;
    f.compression = compression;
    f.imageSize = static_cast<std::uint32_t>(stream.size());
    f.pixels = stream;
    return WriteBmp(f);
}

// Supplies the last part of a parameterized test's name. GoogleTest takes just letters, digits and
// underscores there and wants the names of one suite to differ, so a new case needs a name that
// keeps to this.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

} // namespace

class PngFile : public testing::TestWithParam<PngCase> {};

// The size is checked with ASSERT first: with a wrong size the comparison of pixels would print
// two long lists that say nothing more.
TEST_P(PngFile, ReadsEveryPixelAsAViewerShowsIt)
{
    const PngFixture png = MakePng(GetParam());
    const TBitmap bitmap = Read(png.file, "photo.png");
    ASSERT_EQ(bitmap.GetWidth(), kWidth);
    ASSERT_EQ(bitmap.GetHeight(), kHeight);
    EXPECT_EQ(PixelsOf(bitmap), png.expected);
}

constexpr std::uint8_t kGrey = SPNG_COLOR_TYPE_GRAYSCALE, kRgb = SPNG_COLOR_TYPE_TRUECOLOR,
                       kPalette = SPNG_COLOR_TYPE_INDEXED, kGreyAlpha = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                       kRgba = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;

INSTANTIATE_TEST_SUITE_P(
    Picture, PngFile,
    testing::Values(PngCase{"Grey1", kGrey, 1}, PngCase{"Grey2", kGrey, 2}, PngCase{"Grey4", kGrey, 4},
                    PngCase{"Grey8", kGrey, 8}, PngCase{"Grey16", kGrey, 16}, PngCase{"Rgb8", kRgb, 8},
                    PngCase{"Rgb16", kRgb, 16}, PngCase{"Palette1", kPalette, 1}, PngCase{"Palette2", kPalette, 2},
                    PngCase{"Palette4", kPalette, 4}, PngCase{"Palette8", kPalette, 8},
                    PngCase{"GreyAlpha8", kGreyAlpha, 8}, PngCase{"GreyAlpha16", kGreyAlpha, 16},
                    PngCase{"Rgba8", kRgba, 8}, PngCase{"Rgba16", kRgba, 16},
                    PngCase{"Grey1Keyed", kGrey, 1, false, true}, PngCase{"Grey8Keyed", kGrey, 8, false, true},
                    PngCase{"Grey16Keyed", kGrey, 16, false, true}, PngCase{"Rgb8Keyed", kRgb, 8, false, true},
                    PngCase{"Rgb16Keyed", kRgb, 16, false, true},
                    PngCase{"Palette2Translucent", kPalette, 2, false, true},
                    PngCase{"Palette8Translucent", kPalette, 8, false, true},
                    PngCase{"Grey1Interlaced", kGrey, 1, true}, PngCase{"Grey4Interlaced", kGrey, 4, true},
                    PngCase{"Rgb8Interlaced", kRgb, 8, true}, PngCase{"Rgba16Interlaced", kRgba, 16, true},
                    PngCase{"Palette2InterlacedTranslucent", kPalette, 2, true, true},
                    // Each row filter on its own, on pixels of 1, 2, 3 and 8 bytes and of less than one.
                    PngCase{"Rgb8Sub", kRgb, 8, false, false, SPNG_FILTER_CHOICE_SUB},
                    PngCase{"Rgb8Up", kRgb, 8, false, false, SPNG_FILTER_CHOICE_UP},
                    PngCase{"Rgb8Average", kRgb, 8, false, false, SPNG_FILTER_CHOICE_AVG},
                    PngCase{"Rgb8Paeth", kRgb, 8, false, false, SPNG_FILTER_CHOICE_PAETH},
                    PngCase{"Grey2Average", kGrey, 2, false, false, SPNG_FILTER_CHOICE_AVG},
                    PngCase{"Grey4Paeth", kGrey, 4, false, false, SPNG_FILTER_CHOICE_PAETH},
                    PngCase{"Grey8Sub", kGrey, 8, false, false, SPNG_FILTER_CHOICE_SUB},
                    PngCase{"GreyAlpha8Paeth", kGreyAlpha, 8, false, false, SPNG_FILTER_CHOICE_PAETH},
                    PngCase{"Rgba16Average", kRgba, 16, false, false, SPNG_FILTER_CHOICE_AVG},
                    PngCase{"Rgba16Paeth", kRgba, 16, false, false, SPNG_FILTER_CHOICE_PAETH},
                    PngCase{"Rgb8InterlacedPaeth", kRgb, 8, true, false, SPNG_FILTER_CHOICE_PAETH}),
    CaseName<PngCase>);

// Rows are inflated a batch at a time and put into the bitmap on the
// kernels' threads: pictures of several batches, each batch's rows shared
// out to three threads, every row in its place.
TEST(PngRows, LandInPlaceOnSeveralThreads)
{
    const SplitFor split(3);
    for (const PngCase& c : {PngCase{"Rgb8", kRgb, 8}, PngCase{"Rgb16", kRgb, 16}, PngCase{"Grey1", kGrey, 1},
                             PngCase{"Rgb8Interlaced", kRgb, 8, true}}) {
        SCOPED_TRACE(c.name);
        // An Rgb8 row of 2731 pixels is 8193 bytes and a filter byte, so 70 rows inflate to
        // 573,580 bytes. A Grey1 row takes 342 bytes, the last of them with 3 pixels and 5 bits of
        // padding.
        const PngFixture png = MakePng(c, 2731, 70);
        EXPECT_EQ(PixelsOf(Read(png.file, "photo.png")), png.expected);
    }
}

struct JpegCase {
    const char* name;
    int subsampling;
    int flags = 0;
    friend void PrintTo(const JpegCase& c, std::ostream* out) { *out << c.name; }
};

class JpegFile : public testing::TestWithParam<JpegCase> {};

// JPEG loses detail, so the colours that went into the encoder cannot be the measure. TurboJPEG
// decodes the same stream, and the two results must be equal to the last bit.
TEST_P(JpegFile, ReadsWhatTurboJpegDecodes)
{
    const Bytes jpeg = MakeJpeg(GetParam().subsampling, GetParam().flags);
    const TBitmap bitmap = Read(jpeg, "photo.jpg");
    ASSERT_EQ(bitmap.GetWidth(), kWidth);
    ASSERT_EQ(bitmap.GetHeight(), kHeight);
    EXPECT_EQ(PixelsOf(bitmap), TurboJpegPixels(jpeg, kWidth, kHeight));
}

INSTANTIATE_TEST_SUITE_P(Picture, JpegFile,
                         testing::Values(JpegCase{"Baseline444", TJSAMP_444}, JpegCase{"Baseline420", TJSAMP_420},
                                         JpegCase{"BaselineGrey", TJSAMP_GRAY},
                                         JpegCase{"Progressive420", TJSAMP_420, TJFLAG_PROGRESSIVE},
                                         JpegCase{"ProgressiveGrey", TJSAMP_GRAY, TJFLAG_PROGRESSIVE}),
                         CaseName<JpegCase>);

// A picture of 3 x 2 blocks whose corner blocks have colours of their own,
// turned as each Exif orientation says: the size it ends up, and which corner
// block lies at each corner.
struct OrientationCase {
    const char* name;
    // Takes the encoded stream and gives it back with the Exif segment of the case, or as it was.
    // A plain function pointer is enough, as the instances of Oriented, NoExif and CutExif all
    // have this signature.
    Bytes (*exif)(Bytes);
    // Whether width and height change places: the 24 x 16 picture then comes out as 16 x 24.
    bool transposed;
    // Example: {2, 0, 3, 1} for orientation 6 says that the stream's bottom left block is seen at
    // the top left, its top left block at the top right, and so on: a quarter turn clockwise.
    std::array<int, 4> corners; // top left, top right, bottom left, bottom right, as the corners of the stream
    friend void PrintTo(const OrientationCase& c, std::ostream* out) { *out << c.name; }
};

class JpegOrientation : public testing::TestWithParam<OrientationCase> {};

TEST_P(JpegOrientation, TurnsThePictureUpright)
{
    constexpr int kW = 24, kH = 16;
    const std::array<Rgb, 4> corner = {Rgb{250, 0, 0}, Rgb{0, 250, 0}, Rgb{0, 0, 250}, Rgb{250, 250, 0}};
    const Bytes pixels = RgbPixels(kW, kH, [&](int x, int y) {
        // Pixel (17, 9) lies in block 17 / 8 + 3 * (9 / 8) = 5, whose entry in at is 3, the yellow
        // corner. The two middle blocks have -1 and are grey. The colours change on the 8-pixel
        // grid of JPEG without subsampling, so no block holds two colours.
        const int block = x / 8 + 3 * (y / 8); // 0 1 2 / 3 4 5
        const int at[6] = {0, -1, 1, 2, -1, 3};
        return at[block] < 0 ? Rgb{128, 128, 128} : corner[static_cast<std::size_t>(at[block])];
    });
    const Bytes jpeg = GetParam().exif(EncodeJpeg(pixels, kW, kH, TJPF_RGB, TJSAMP_444));
    const TBitmap bitmap = Read(jpeg, "photo.jpg");
    const int width = GetParam().transposed ? kH : kW, height = GetParam().transposed ? kW : kH;
    ASSERT_EQ(bitmap.GetWidth(), width);
    ASSERT_EQ(bitmap.GetHeight(), height);
    // The points lie one pixel inside the corners, well within the 8 x 8 blocks whichever way the
    // picture is turned.
    const std::array<std::pair<int, int>, 4> at = {{{1, 1}, {width - 2, 1}, {1, height - 2}, {width - 2, height - 2}}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Rgb seen = PixelAt(bitmap, at[i].first, at[i].second);
        const Rgb want = corner[static_cast<std::size_t>(GetParam().corners[i])];
        // The colours went through a lossy encoder, so a few levels of difference are allowed. The
        // corner colours lie 250 levels apart in at least one channel and cannot be mistaken for
        // each other.
        const auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
        EXPECT_TRUE(near(seen.r, want.r) && near(seen.g, want.g) && near(seen.b, want.b))
            << "corner " << i << " is " << seen << ", not " << want;
    }
}

// The orientation is a template argument and not a parameter, so that each instance is a function
// of its own that fits OrientationCase::exif.
template <unsigned Orientation, bool BigEndian = true>
Bytes Oriented(Bytes jpeg)
{
    return WithExif(std::move(jpeg), Orientation, BigEndian);
}

Bytes NoExif(Bytes jpeg)
{
    return jpeg;
}

// An Exif segment cut inside its IFD: no orientation is read from it.
Bytes CutExif(Bytes jpeg)
{
    jpeg = WithExif(std::move(jpeg), 6);
    // The offsets assume that WithExif puts its segment right after the 2-byte start marker: 4
    // bytes of marker and length, 6 of the Exif signature, 8 of TIFF header, 2 of entry count. Of
    // the 12-byte entry that follows, bytes 6 to 11 go, and with them the orientation's value.
    jpeg.erase(jpeg.begin() + 2 + 4 + 6 + 8 + 2 + 6, jpeg.begin() + 2 + 4 + 6 + 8 + 2 + 12);
    // Byte 5 is the low byte of the segment's length. Lowering it by the 6 bytes removed keeps the
    // next segment where the length says it is; otherwise the JPEG itself would be broken and not
    // just its Exif data.
    jpeg[5] = Byte(jpeg[5] - 6);
    return jpeg;
}

INSTANTIATE_TEST_SUITE_P(
    Picture, JpegOrientation,
    testing::Values(OrientationCase{"None", NoExif, false, {0, 1, 2, 3}},
                    OrientationCase{"Upright", Oriented<1>, false, {0, 1, 2, 3}},
                    OrientationCase{"Mirrored", Oriented<2>, false, {1, 0, 3, 2}},
                    OrientationCase{"UpsideDown", Oriented<3>, false, {3, 2, 1, 0}},
                    OrientationCase{"MirroredUpsideDown", Oriented<4>, false, {2, 3, 0, 1}},
                    OrientationCase{"Transposed", Oriented<5>, true, {0, 2, 1, 3}},
                    OrientationCase{"TurnedLeft", Oriented<6>, true, {2, 0, 3, 1}},
                    OrientationCase{"Transversed", Oriented<7>, true, {3, 1, 2, 0}},
                    OrientationCase{"TurnedRight", Oriented<8>, true, {1, 3, 0, 2}},
                    OrientationCase{"TurnedLeftLittleEndian", Oriented<6, false>, true, {2, 0, 3, 1}},
                    OrientationCase{"OutOfRange", Oriented<9>, false, {0, 1, 2, 3}},
                    OrientationCase{"ExifCutShort", CutExif, false, {0, 1, 2, 3}}),
    CaseName<OrientationCase>);

// The kind is told by the first bytes, whatever the name says; what is none
// of the four is named by the BMP reader.
TEST(PictureKind, IsToldByTheContentWhateverTheName)
{
    BmpFields f;
    f.width = 2;
    f.height = 1;
    // One row of two pixels stored blue, green, red, with two bytes of padding to reach a multiple
    // of four. Pixel 1 is the bytes 4, 5, 6, hence Rgb{6, 5, 4} below.
    f.pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    EXPECT_EQ(PixelAt(Read(WriteBmp(f), "picture.png"), 1, 0), (Rgb{6, 5, 4}));
    EXPECT_EQ(PixelsOf(Read(SmallPng(), "picture.bmp")), MakePng({"Rgb8", kRgb, 8}).expected);
    const Bytes jpeg = MakeJpeg(TJSAMP_444);
    EXPECT_EQ(PixelsOf(Read(jpeg, "picture.bmp")), TurboJpegPixels(jpeg, kWidth, kHeight));
    EXPECT_EQ(ErrorOf({'G', 'I', 'F', '8', '9', 'a', 0, 0}, "picture.png"),
              "picture.png: GIF files cannot be read; this program reads BMP, PNG, JPEG and TIFF files");
}

// An embedded picture keeps the rules it always had: its transparency and
// its Exif orientation are not applied.
TEST(PictureKind, EmbeddedPicturesKeepTheirOwnRules)
{
    const PngFixture png = MakePng({"Rgba8", kRgba, 8});
    const TBitmap embedded = ReadBmp(Embed(png.file, 5), "photo.bmp");
    // The fixture's expected colours are blended over white, so an embedded picture whose alpha is
    // left out must differ from them. The next line reads the same bytes as a file and gets the
    // blend, which shows that the difference is due to the embedding.
    EXPECT_NE(PixelsOf(embedded), png.expected);
    EXPECT_EQ(PixelsOf(Read(png.file, "photo.png")), png.expected);
    const TBitmap turned = ReadBmp(Embed(WithExif(MakeJpeg(TJSAMP_444), 6), 4), "photo.bmp");
    // Orientation 6 would have turned the 13 x 7 picture into one 7 pixels wide.
    EXPECT_EQ(turned.GetWidth(), kWidth);
}

struct FileErrorCase {
    const char* name;
    std::function<Bytes()> file;
    const char* fileName;
    // The test puts the file name in front and compares the whole message, so a change of wording
    // in the reader has to be made here as well.
    std::string said; // after the file's name and ": "
    friend void PrintTo(const FileErrorCase& c, std::ostream* out) { *out << c.name; }
};

class PictureFileError : public testing::TestWithParam<FileErrorCase> {};

TEST_P(PictureFileError, IsRefusedWithAClearSentence)
{
    EXPECT_EQ(ErrorOf(GetParam().file(), GetParam().fileName), std::string(GetParam().fileName) + ": " + GetParam().said);
}

Bytes DamagedPng()
{
    Bytes png = SmallPng();
    const std::string idat = "IDAT";
    const auto type = std::search(png.begin(), png.end(), idat.begin(), idat.end());
    // From the chunk's type it is four bytes to the data, whose first two are the zlib header;
    // byte 6 is thus the first of the deflate data. The CRCs are then worked out anew, so that the
    // error comes from decompression and not from a checksum.
    type[6] ^= 0x10;
    MendPngCrcs(png);
    return png;
}

// Takes bytes off the end; less must not exceed the length. For the PNG case the 12 bytes of the
// IEND chunk go, and 8 more of what stands before it.
Bytes Cut(Bytes bytes, std::size_t less)
{
    bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(less), bytes.end());
    return bytes;
}

// A JPEG whose frame header says width x height pixels.
Bytes HugeJpeg(unsigned width = 20000, unsigned height = 20000)
{
    Bytes jpeg = MakeJpeg(TJSAMP_444);
    for (std::size_t at = 0; at + 8 < jpeg.size(); ++at)
        if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
            // After the marker FF C0 come two bytes of length and one of precision, then height
            // and width, high byte first. 20000 is 4E 20 in hexadecimal. The scan still holds the
            // data of 13 x 7 pixels, so the refusal has to rest on the header. 20000 x 20000 is
            // 400,000,000 pixels; 65535 x 7 is 458,745, far below that limit.
            jpeg[at + 5] = Byte(height >> 8);
            jpeg[at + 6] = Byte(height & 0xFF);
            jpeg[at + 7] = Byte(width >> 8);
            jpeg[at + 8] = Byte(width & 0xFF);
            break;
        }
    return jpeg;
}

Bytes CmykJpeg()
{
    Bytes cmyk(4 * std::size_t{kWidth} * kHeight, 0x40);
    return EncodeJpeg(cmyk, kWidth, kHeight, TJPF_CMYK, TJSAMP_444);
}

// The frame header of a 1 x 1 picture of two components, and its scan's header.
Bytes TwoComponentJpeg()
{
    // The frame header's length is 8 + 3 * 2 = 14 and the scan header's 6 + 2 * 2 = 10. There are
    // no tables and no compressed data, so the expected message can come just from a check of the
    // headers.
    return {0xFF, 0xD8, 0xFF, 0xC0, 0, 14, 8, 0, 1, 0, 1, 2, 1, 0x11, 0, 2, 0x11, 0,
            0xFF, 0xDA, 0, 10, 2, 1, 0, 2, 0, 0, 63, 0, 0xFF, 0xD9};
}

INSTANTIATE_TEST_SUITE_P(
    Picture, PictureFileError,
    testing::Values(
        FileErrorCase{"PngPixelDataDamaged", DamagedPng, "photo.png",
                      "the file is damaged: its PNG data cannot be decoded: IDAT stream error"},
        FileErrorCase{"PngCutShort", [] { return Cut(SmallPng(), 20); }, "photo.png",
                      "the file is damaged: its PNG data cannot be decoded: end of stream"},
        FileErrorCase{"JpegCutShort", [] { return Cut(MakeJpeg(TJSAMP_420), 8); }, "photo.jpg",
                      "the file is damaged: its JPEG data cannot be decoded: Premature end of JPEG file"},
        FileErrorCase{"JpegTooLarge", [] { return HugeJpeg(); }, "photo.jpg",
                      "the picture is too large: 20000 x 20000 pixels is over the limit of 268,435,456"},
        // Few pixels, but one side over libjpeg's limit: no fault of the file.
        FileErrorCase{"JpegTooWideForLibjpeg", [] { return HugeJpeg(65535, 7); }, "photo.jpg",
                      "the picture is too large: libjpeg decodes JPEG pictures of at most 65500 pixels a side"},
        FileErrorCase{"CmykJpeg", CmykJpeg, "photo.jpg", "JPEG pictures of CMYK colours are not supported"},
        FileErrorCase{"TwoComponentJpeg", TwoComponentJpeg, "photo.jpg",
                      "JPEG pictures of 2 colour components are not supported"},
        FileErrorCase{"ScansOverTwentyPasses", [] { return WithScans(GreyProgressiveJpeg(), 21); }, "photo.jpg",
                      "the JPEG picture has 21 scans, as much work as 21 passes over its pixels, where at most 20 "
                      "are decoded"},
        FileErrorCase{"FiveHundredScans", [] { return WithScans(GreyProgressiveJpeg(), 500); }, "photo.jpg",
                      "the JPEG picture has 500 scans, as much work as 500 passes over its pixels, where at most 20 "
                      "are decoded"},
        FileErrorCase{"EmbeddedScansOverTwentyPasses", [] { return Embed(WithScans(GreyProgressiveJpeg(), 21), 4); },
                      "photo.bmp",
                      "this kind of BMP cannot be shown: its embedded JPEG picture has 21 scans, as much work as 21 "
                      "passes over its pixels, where at most 20 are decoded"}),
    CaseName<FileErrorCase>);

// PNG streams put together byte by byte around a 2 x 2 RGB picture, for the
// faults of the pixel data and of the chunks after it that no encoder
// writes. Their zlib data is stored, not compressed; every CRC is right but
// where a case spoils one.
Bytes BigEndian(std::uint32_t v)
{
    return {Byte(v >> 24), Byte(v >> 16), Byte(v >> 8), Byte(v)};
}

// The length counts the data alone, without type and CRC: kComment has 3 bytes of data, a length
// field of 3, and takes 15 bytes in the file. The CRC stays zero until MendPngCrcs has run over
// the finished stream.
Bytes Chunk(const std::string& type, const Bytes& data)
{
    Bytes chunk = BigEndian(static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    chunk.resize(chunk.size() + 4); // its CRC, by MendPngCrcs
    return chunk;
}

// The two rows, each with its filter byte.
Bytes Rows(std::uint8_t filter = 0)
{
    // 14 bytes, 2 * (1 + 2 * 3). The argument goes to the first row; the second keeps filter 0.
    // PNG's filters are 0 to 4, so the case that passes 5 has a row no decoder can undo.
    return {filter, 10, 20, 30, 40, 50, 60, 0, 70, 80, 90, 100, 110, 120};
}

// raw as one stored deflate block, in a zlib stream with its Adler-32.
Bytes StoredZlib(const Bytes& raw, bool last = true, std::uint32_t spoilAdler = 0)
{
    // The header of a stored block is a byte with the final-block bit, then the length and its
    // complement, low byte first: 14 bytes give 0E 00 F1 FF. The length has 16 bits, so raw may
    // have at most 65535 bytes.
    Bytes zlib = {0x78, 0x01, Byte(last ? 1 : 0), Byte(raw.size()), Byte(raw.size() >> 8), Byte(~raw.size()),
                  Byte(~raw.size() >> 8)};
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        // Adler-32: a is 1 plus the sum of the bytes, b the sum of the values a takes, both modulo
        // 65521. A spoilAdler other than 0 flips bits of the finished checksum, so that it no
        // longer fits the data.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const Bytes adler = BigEndian((b << 16 | a) ^ spoilAdler);
    // With last false the block is not marked as final and no checksum follows, so the stream
    // breaks off where a decoder expects another block.
    if (last)
        zlib.insert(zlib.end(), adler.begin(), adler.end());
    return zlib;
}

// Puts the signature and a header of 2 x 2 pixels before the chunks given. IEND is left to the
// caller, so that a case can omit it. The CRCs are set at the end, which means a CRC is to be
// spoilt in the result and not in a chunk passed in.
Bytes HandMadePng(const std::vector<Bytes>& chunks)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr = BigEndian(2);
    const Bytes height = BigEndian(2);
    ihdr.insert(ihdr.end(), height.begin(), height.end());
    ihdr.insert(ihdr.end(), {8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0, 0});
    const Bytes header = Chunk("IHDR", ihdr);
    png.insert(png.end(), header.begin(), header.end());
    for (const Bytes& chunk : chunks)
        png.insert(png.end(), chunk.begin(), chunk.end());
    MendPngCrcs(png);
    return png;
}

Bytes Idat(const Bytes& zlib)
{
    return Chunk("IDAT", zlib);
}

const Bytes kEnd = Chunk("IEND", {});

// The zlib data in one IDAT chunk a byte, with an empty one after the first.
Bytes DataInManyChunks()
{
    std::vector<Bytes> chunks;
    // The zlib stream is 25 bytes long: 2 of header, 5 of block header, 14 of rows and 4 of
    // checksum. That makes 26 IDAT chunks with the empty one, which a reader must take as one
    // stream; the empty chunk must not pass for its end.
    for (const std::uint8_t byte : StoredZlib(Rows())) {
        chunks.push_back(Idat({byte}));
        if (chunks.size() == 1)
            chunks.push_back(Idat({}));
    }
    chunks.push_back(kEnd);
    return HandMadePng(chunks);
}

// The CRC of the chunk of this type, the last one of the stream, changed.
Bytes SpoiltCrc(Bytes png, const std::string& type)
{
    const auto at = std::find_end(png.begin(), png.end(), type.begin(), type.end());
    // The length stands in the four bytes before the type. The CRC begins after the type's 4 bytes
    // and the data, so for IEND, whose length is 0, the byte changed is at[4].
    const std::size_t length = std::size_t{at[-4]} << 24 | std::size_t{at[-3]} << 16 | std::size_t{at[-2]} << 8 | at[-1];
    at[4 + static_cast<std::ptrdiff_t>(length)] ^= 0x01;
    return png;
}

struct ChunksCase {
    const char* name;
    std::function<Bytes()> file;
    std::string said; // ErrorOf's answer
    friend void PrintTo(const ChunksCase& c, std::ostream* out) { *out << c.name; }
};

class PngChunks : public testing::TestWithParam<ChunksCase> {};

TEST_P(PngChunks, AreReadToTheEnd)
{
    EXPECT_EQ(ErrorOf(GetParam().file(), "photo.png"), GetParam().said);
}

const std::string kCannot = "photo.png: the file is damaged: its PNG data cannot be decoded: ";
const Bytes kComment = Chunk("tEXt", {'a', 0, 'b'});

// The cases draw a line between chunks: a wrong CRC in a comment is overlooked, while one in IEND
// refuses the file, though the pixels are complete by then.
INSTANTIATE_TEST_SUITE_P(
    Picture, PngChunks,
    testing::Values(
        ChunksCase{"Whole", [] { return HandMadePng({Idat(StoredZlib(Rows())), kEnd}); }, "(loaded 2x2)"},
        ChunksCase{"DataInManyChunks", DataInManyChunks, "(loaded 2x2)"},
        ChunksCase{"CommentWithAWrongCrcAfterTheData",
                   [] { return SpoiltCrc(HandMadePng({Idat(StoredZlib(Rows())), kComment, kEnd}), "tEXt"); },
                   "(loaded 2x2)"},
        ChunksCase{"UnknownFilter", [] { return HandMadePng({Idat(StoredZlib(Rows(5))), kEnd}); },
                   kCannot + "invalid scanline filter"},
        ChunksCase{"DataShortOfThePicture",
                   [] {
                       Bytes rows = Rows();
                       // The last byte goes before the zlib stream is made, so that the stream's
                       // length and checksum suit the 13 bytes left. What does not fit is the
                       // picture, which needs 14.
                       rows.pop_back();
                       return HandMadePng({Idat(StoredZlib(rows)), kEnd});
                   },
                   kCannot + "IDAT stream too short"},
        ChunksCase{"DataBeyondThePicture",
                   [] {
                       Bytes rows = Rows();
                       rows.push_back(0);
                       return HandMadePng({Idat(StoredZlib(rows)), kEnd});
                   },
                   kCannot + "IDAT stream error"},
        ChunksCase{"WrongAdler", [] { return HandMadePng({Idat(StoredZlib(Rows(), true, 1)), kEnd}); },
                   kCannot + "IDAT stream error"},
        ChunksCase{"ZlibStreamUnfinished", [] { return HandMadePng({Idat(StoredZlib(Rows(), false)), kEnd}); },
                   kCannot + "IDAT stream error"},
        ChunksCase{"DataAfterAnotherChunk",
                   [] { return HandMadePng({Idat(StoredZlib(Rows())), kComment, Idat({}), kEnd}); },
                   kCannot + "invalid chunk position"},
        ChunksCase{"EndWithAWrongCrc", [] { return SpoiltCrc(HandMadePng({Idat(StoredZlib(Rows())), kEnd}), "IEND"); },
                   kCannot + "invalid chunk checksum"},
        ChunksCase{"NoEnd", [] { return HandMadePng({Idat(StoredZlib(Rows()))}); }, kCannot + "end of stream"},
        // A critical chunk this reader does not know, before the data or after it: whole or nothing.
        ChunksCase{"UnknownCriticalChunkBeforeTheData",
                   [] { return HandMadePng({Chunk("ZZZZ", {1}), Idat(StoredZlib(Rows())), kEnd}); },
                   kCannot + "unknown critical chunk"},
        ChunksCase{"UnknownCriticalChunkAfterTheData",
                   [] { return HandMadePng({Idat(StoredZlib(Rows())), Chunk("ZZZZ", {1}), kEnd}); },
                   kCannot + "unknown critical chunk"},
        // CINFO 8: a window of 64 KiB, which zlib refuses.
        ChunksCase{"ZlibWindowOver32KiB",
                   [] {
                       Bytes zlib = StoredZlib(Rows());
                       zlib[0] = 0x88;
                       // zlib checks the two header bytes together as a multiple of 31. With the
                       // old second byte the header would fail that check, and the window size
                       // would not be what is tested.
                       zlib[1] = 0x1C; // (0x88 << 8 | 0x1C) % 31 == 0
                       return HandMadePng({Idat(zlib), kEnd});
                   },
                   kCannot + "IDAT stream error"}),
    CaseName<ChunksCase>);

// Chunks this reader has no use for, put after the header of an RGB picture.
Bytes WithChunksAfterTheHeader(Bytes png, const std::vector<Bytes>& chunks)
{
    // The signature has 8 bytes; the header chunk has 4 of length, 4 of type, 13 of data and 4 of
    // CRC.
    constexpr std::ptrdiff_t kAfterTheHeader = 8 + 25;
    Bytes joined;
    for (const Bytes& chunk : chunks)
        joined.insert(joined.end(), chunk.begin(), chunk.end());
    // The chunks are joined first so that the rest of the picture is moved once; inserting 100,000
    // comments one by one would move it each time. The CRCs have to be set afterwards, since Chunk
    // leaves them zero.
    png.insert(png.begin() + kAfterTheHeader, joined.begin(), joined.end());
    MendPngCrcs(png);
    return png;
}

// The chunk of a colour profile of that many bytes, compressed as libspng's
// encoder writes it into a picture of one pixel.
Bytes ColourProfile(std::size_t bytes)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> png(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    spng_set_option(png.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{1, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE, 0, 0, 0};
    spng_set_ihdr(png.get(), &ihdr);
    std::string profile(bytes, 'Z');
    spng_iccp iccp{};
    std::strcpy(iccp.profile_name, "ICC");
    iccp.profile_len = profile.size();
    iccp.profile = profile.data();
    spng_set_iccp(png.get(), &iccp);
    const std::uint8_t pixel = 0;
    if (const int error = spng_encode_image(png.get(), &pixel, 1, SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE))
        EncoderFailed("PNG", spng_strerror(error));
    std::size_t size = 0;
    int error = 0;
    // spng_get_png_buffer hands the finished file over to the caller, who frees it with free. The
    // chunk is copied out below while this pointer still holds the buffer.
    const std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(png.get(), &size, &error), std::free);
    const auto* stream = static_cast<const std::uint8_t*>(buffer.get());
    const std::string type = "iCCP";
    const auto at = std::search(stream, stream + size, type.begin(), type.end());
    const std::size_t length = std::size_t{at[-4]} << 24 | std::size_t{at[-3]} << 16 | std::size_t{at[-2]} << 8 | at[-1];
    // From the length field, four bytes before the type, to the end of the CRC: 4 bytes of type,
    // the data and 4 of CRC. A profile of one repeated letter compresses to very little, so a
    // small chunk in the file unpacks to 1,572,864 bytes in the case that uses this.
    return Bytes(at - 4, at + 8 + length);
}

struct MetadataCase {
    const char* name;
    std::function<std::vector<Bytes>()> chunks;
    friend void PrintTo(const MetadataCase& c, std::ostream* out) { *out << c.name; }
};

class PngMetadata : public testing::TestWithParam<MetadataCase> {};

// Ancillary chunks this reader does not use are passed over unread, whatever
// their size and number, and whatever they hold.
TEST_P(PngMetadata, IsPassedOverWhateverItsSize)
{
    const PngFixture png = MakePng({"Rgb8", kRgb, 8});
    EXPECT_EQ(PixelsOf(Read(WithChunksAfterTheHeader(png.file, GetParam().chunks()), "photo.png")), png.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Picture, PngMetadata,
    testing::Values(MetadataCase{"ColourProfileOf1Point5MiB", [] { return std::vector<Bytes>{ColourProfile(3 << 19)}; }},
                    MetadataCase{"HundredThousandComments", [] { return std::vector<Bytes>(100000, kComment); }},
                    MetadataCase{"CommentOf2MiB",
                                 [] {
                                     Bytes text(2 << 20, 'a');
                                     text[1] = 0; // the keyword "a"
                                     return std::vector<Bytes>{Chunk("tEXt", text)};
                                 }},
                    MetadataCase{"CommentWithoutAKeyword", [] { return std::vector<Bytes>{Chunk("tEXt", {0, 'b'})}; }}),
    CaseName<MetadataCase>);

// Twenty passes are allowed: such a stream goes on to be decoded (and here,
// whose repeated scans make no sense, is refused for that).
TEST(JpegScans, TwentyPassesAreDecoded)
{
    const Bytes jpeg = GreyProgressiveJpeg();
    // WithScans can add scans but not take them away. If the encoder wrote 20 or more by itself,
    // the stream below would not have exactly the 20 that are meant.
    ASSERT_LT(ScansIn(jpeg), 20u);
    const std::string said = ErrorOf(WithScans(jpeg, 20), "photo.jpg");
    EXPECT_EQ(said.find("scans, as much work"), std::string::npos) << said;
}

// Each decoder reports its progress while it decodes, and the report after a
// cancel stops it.
struct CancelCase {
    const char* name;
    std::function<Bytes()> file;
    friend void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }
};

class PictureCancel : public testing::TestWithParam<CancelCase> {};

TEST_P(PictureCancel, StopsAtTheReportAfterTheCancel)
{
    const Bytes file = GetParam().file();
    LoadProgress progress;
    // A call whose width is 0 is let by, so the cancel comes with the call that knows the
    // picture's size. The check itself does not throw; the load has to notice the cancel at a
    // later report of progress.
    const PictureCheck cancelOnceChecked([&](const PictureNeeds& needs) {
        if (needs.width != 0)
            progress.Cancel();
    },
                                         &progress);
    EXPECT_THROW(Read(file, "photo", cancelOnceChecked), LoadCancelled);
    // The second load shows that the file is a good one and that progress is in fact reported.
    // Without it an exception from the first load would say less about where it stopped.
    LoadProgress untouched;
    const PictureCheck reports([](const PictureNeeds&) {}, &untouched);
    EXPECT_NO_THROW(Read(file, "photo", reports));
    EXPECT_GT(untouched.Permille(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Picture, PictureCancel,
    testing::Values(CancelCase{"Png", [] { return MakePng({"Grey2", kGrey, 2}).file; }},
                    CancelCase{"InterlacedPng", [] { return MakePng({"Rgb8", kRgb, 8, true}).file; }},
                    CancelCase{"Jpeg", [] { return MakeJpeg(TJSAMP_420); }},
                    CancelCase{"ProgressiveJpeg", [] { return MakeJpeg(TJSAMP_420, TJFLAG_PROGRESSIVE); }},
                    CancelCase{"EmbeddedPng", [] { return Embed(SmallPng(), 5); }},
                    CancelCase{"EmbeddedJpeg", [] { return Embed(MakeJpeg(TJSAMP_420), 4); }}),
    CaseName<CancelCase>);

// What each decoder tells the budget it needs beside the bitmap: a stream of
// several scans keeps 2 bytes a sample of coefficients; an interlaced PNG
// its rows in its own format; a single scan or a plain PNG a few rows.
struct NeedsCase {
    const char* name;
    std::function<Bytes()> file;
    // The lower bound is included and the upper is not. The lower catches a decoder that leaves
    // out a buffer, the upper one that counts far too much and would have pictures refused that
    // fit.
    std::uint64_t atLeast;
    std::uint64_t below;
    friend void PrintTo(const NeedsCase& c, std::ostream* out) { *out << c.name; }
};

class DecoderNeeds : public testing::TestWithParam<NeedsCase> {};

TEST_P(DecoderNeeds, CountItsWorkingMemory)
{
    const Bytes file = GetParam().file();
    // Stays empty if the check is not called with a size, which the ASSERT below catches before
    // the value is used. Of several such calls the last one counts.
    std::optional<PictureNeeds> seen;
    const PictureCheck record = [&](const PictureNeeds& needs) {
        if (needs.width != 0)
            seen = needs;
    };
    Read(file, "photo", record);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->fileBytesHeld, file.size());
    EXPECT_GE(seen->decoderBytes, GetParam().atLeast);
    EXPECT_LT(seen->decoderBytes, GetParam().below);
}

constexpr std::uint64_t kKiB = 1024;
constexpr int kBig = 512; // pixels a side: big enough for the terms to stand out from the fixed parts

// With 512 pixels a side, 4:4:4 has 3 samples a pixel, so 1,572,864 bytes of coefficients; 4:2:0
// has a full and two quarter planes, 1.5 samples a pixel, so 786,432. The baseline limit of
// 196,608 is a quarter of the picture's RGB bytes, which rules out holding all its rows.
INSTANTIATE_TEST_SUITE_P(
    Picture, DecoderNeeds,
    testing::Values(
        NeedsCase{"ProgressiveJpeg444", [] { return MakeJpeg(TJSAMP_444, TJFLAG_PROGRESSIVE, kBig, kBig); },
                  3 * 2 * kBig * kBig, 3 * 2 * kBig * kBig + 64 * kKiB},
        NeedsCase{"ProgressiveJpeg420", [] { return MakeJpeg(TJSAMP_420, TJFLAG_PROGRESSIVE, kBig, kBig); },
                  (2 * kBig * kBig) * 3 / 2, (2 * kBig * kBig) * 3 / 2 + 64 * kKiB},
        NeedsCase{"BaselineJpeg", [] { return MakeJpeg(TJSAMP_444, 0, kBig, kBig); }, 1, 3 * kBig * kBig / 4},
        NeedsCase{"TurnedJpeg", [] { return WithExif(MakeJpeg(TJSAMP_444, 0, kBig, kBig), 6); }, 3 * kBig * 16,
                  3 * kBig * kBig / 4},
        NeedsCase{"InterlacedPng", [] { return MakePng({"Rgba16", kRgba, 16, true}).file; },
                  8 * kWidth * kHeight, 8 * kWidth * kHeight + 128 * kKiB},
        NeedsCase{"Png", [] { return MakePng({"Rgba16", kRgba, 16}).file; }, 8 * kWidth, 128 * kKiB}),
    CaseName<NeedsCase>);

// With the address space of the process held to what the budget says a
// progressive JPEG needs, it loads; held to a little less, it is refused
// with the sentence the box shows, and no crash. The limit is set in a child
// process, so that it cannot starve the rest of the tests.
TEST(DecoderNeeds, TheBudgetsEdgeHoldsUnderAnAddressSpaceLimit)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, so a limit on address space cannot be tested";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // This test has an #if of its own because a preprocessor without __has_feature could not parse
    // the call, even behind a defined() on the same line.
    GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, so a limit on address space cannot be tested";
#endif
#endif
    const Bytes jpeg = MakeJpeg(TJSAMP_444, TJFLAG_PROGRESSIVE, 4096, 2048);
    // The second round takes away 8 MiB. The coefficients alone come to 4096 * 2048 * 3 * 2 bytes,
    // 48 MiB, so the shortage is small beside what the picture needs.
    for (const std::int64_t slack : {std::int64_t{0}, -(std::int64_t{8} << 20)}) {
        std::string report;
        ASSERT_NO_FATAL_FAILURE(RunInChild(
            [&] {
                std::string said;
                const PictureCheck budget = [&](const PictureNeeds& needs) {
                    if (needs.width == 0)
                        return;
                    const std::uint64_t mapped = ReadMemoryFigures().addressSpaceUsed;
                    // Built on what is mapped at this moment, so that the program and the file in
                    // memory do not use up the room meant for the picture. The negative slack is
                    // converted to unsigned, where the sum wraps round to a subtraction. The hard
                    // limit is left unbounded.
                    const rlimit limit{mapped + PictureMemory(needs) + slack, RLIM_INFINITY};
                    if (::setrlimit(RLIMIT_AS, &limit) != 0)
                        said = "setrlimit failed";
                    // The memory figures are read again here, with the limit already in force;
                    // those taken before it would describe a process with more room.
                    CheckPictureMemory("photo.jpg", needs, AvailableMemory(ReadMemoryFigures()));
                };
                try {
                    const TBitmap bitmap = Read(jpeg, "photo.jpg", budget);
                    // Added to said and not assigned, so that a failed setrlimit stays in the
                    // report and the comparison in the parent fails.
                    said += "loaded " + std::to_string(bitmap.GetWidth());
                } catch (const Exception& e) {
                    said += e.what();
                }
                return said;
            },
            report));
        if (slack == 0)
            EXPECT_EQ(report, "loaded 4096");
        else
            EXPECT_TRUE(report.starts_with("photo.jpg: the picture is 4096 x 2048 pixels and needs ")) << report;
    }
}

// The vector swap of red and blue against the one a pixel at a time, on
// every instruction set this machine runs and every width of a vector's
// tail, at an odd offset too.
TEST(SwapRedBlue, MatchesThePixelByPixelSwapOnEveryTarget)
{
    OnEveryTarget([] {
        // 193 pixels are 579 bytes. Width 0 is included, where nothing may change.
        for (int width = 0; width <= 3 * 64 + 1; ++width) {
            // The one extra byte stands in front, which gives the odd offset. It is compared as
            // well, so a write before the first pixel shows. Nothing follows the last pixel: the
            // row ends exactly there.
            Bytes row(3 * static_cast<std::size_t>(width) + 1);
            for (std::size_t i = 0; i < row.size(); ++i)
                row[i] = Byte(static_cast<unsigned>(i) * 53 + 7);
            Bytes expected = row;
            formats::SwapRedBlueReference(expected.data() + 1, width);
            formats::SwapRedBlue(row.data() + 1, width);
            ASSERT_EQ(row, expected) << width << " pixels";
        }
    });
}
