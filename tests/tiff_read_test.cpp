// TIFF files of every kind the reader takes, written here through libtiff
// (and joined into pages by tiffcp), each compared pixel for pixel with
// libtiff's own RGBA decoding; damaged ones refused with their file's name.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "formats/picture.h"
#include "bmp_writer.h"
#include "core/exception.h"
#include "core/loadprogress.h"
#include "tiff_writer.h"

using namespace bmptest;
using namespace tifftest;

namespace {

// The process id keeps the files of test processes that run side by side apart. Within one process
// the same name gives the same path again, so a caller has to be done with a file before it reuses
// the name.
std::string TempPath(const std::string& name)
{
    return (std::filesystem::path(testing::TempDir()) / ("tiff_read_" + std::to_string(::getpid()) + "_" + name))
        .string();
}

// A file that cannot be opened gives an empty result and no failure here, so a missing file shows
// only later, as a picture of no bytes.
Bytes Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A failed write is reported but does not stop the test: the path is returned all the same. The
// file stays on disk for the caller to remove.
std::string WriteFile(const Kind& kind, const std::string& name)
{
    const std::string path = TempPath(name);
    EXPECT_TRUE(WriteTiff(kind, path));
    return path;
}

// The kind goes out to disk through libtiff and comes back as bytes, with the file already
// removed. Its name becomes part of the path, so it has to be fit for a file name.
Bytes Write(const Kind& kind)
{
    const std::string path = WriteFile(kind, kind.name);
    Bytes bytes = Slurp(path);
    std::filesystem::remove(path);
    return bytes;
}

// The bytes come from memory, and the name is what the tests of refused files expect at the start
// of the message.
TBitmap Read(const Bytes& file, const char* name = "x.tif", const PictureCheck& check = {})
{
    MemoryBytes source(file);
    return ReadPicture(source, name, check);
}

// Turns the outcome into text, so that a test compares one string for success and failure alike: a
// load that succeeds gives "(loaded)". An exception that is not an Exception passes through and
// fails the test.
std::string ErrorOf(const Bytes& file, const char* name = "x.tif")
{
    try {
        Read(file, name);
        return "(loaded)";
    } catch (const Exception& e) {
        return e.what();
    }
}

// libtiff's own decoding of the file, top row first.
std::vector<std::vector<Rgb>> Reference(const Bytes& file)
{
    // The same path serves every call, so calls on several threads at once would overwrite each
    // other's file.
    const std::string path = TempPath("reference.tif");
    // The stream is a temporary: it is destroyed at the end of this statement, which flushes and
    // closes the file before TIFFOpen reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> raster(std::size_t{width} * height);
    // libtiff's plain RGBA call puts the bottom row first. Asking for the top left origin makes
    // row y start at y * width, as the loop below needs. The last argument stops the decoding at
    // the first error instead of leaving part of the raster blank.
    EXPECT_EQ(TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1), 1);
    TIFFClose(tiff);
    std::filesystem::remove(path);
    std::vector<std::vector<Rgb>> rows(height, std::vector<Rgb>(width));
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // One word holds the whole pixel; the macros take out a channel each, and the alpha is
            // dropped.
            const std::uint32_t p = raster[std::size_t{y} * width + x];
            rows[y][x] = {static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
                          static_cast<std::uint8_t>(TIFFGetB(p))};
        }
    return rows;
}

// What the samples the test wrote should give where libtiff's RGBA is not
// the answer: 16-bit grey rounded, and alpha laid over white as a PNG's is.
std::vector<std::vector<Rgb>> Expected(const Kind& kind)
{
    // Rounds 16 bits to 8 instead of cutting: 129 gives (129 * 255 + 32767) / 65535 = 1, where its
    // high byte is 0. The largest product, 65535 * 255, still fits in 32 bits. Any other depth
    // passes unscaled, so a kind compared with this result needs samples of 8 or 16 bits.
    const auto narrow = [&](std::uint32_t v) { return kind.bits == 16 ? (v * 255 + 32767) / 65535 : v; };
    std::vector<std::vector<Rgb>> rows(kHeight, std::vector<Rgb>(kWidth));
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // The alpha is the last sample of a pixel, so the number of colours is also its index:
            // 3 for RGB with alpha, 1 for grey with alpha. Without one the pixel counts as opaque,
            // 255.
            const std::uint32_t colours = kind.samples - (kind.alpha ? 1 : 0);
            const std::uint32_t a = kind.alpha ? narrow(SampleAt(kind, x, y, colours)) : 255;
            std::uint8_t c[3];
            for (std::uint32_t s = 0; s < 3; ++s) {
                // Grey has a single colour sample, which fills all three channels.
                std::uint32_t v = narrow(SampleAt(kind, x, y, colours == 1 ? 0 : s));
                // The inversion comes before the blend and leaves the alpha alone: white-is-zero
                // concerns the colour only, and inverting after the blend would turn the white
                // background black.
                if (kind.photometric == PHOTOMETRIC_MINISWHITE)
                    v = 255 - v;
                // Lays the colour over white, rounded to the nearest by the 127: v = 100 with a =
                // 128 gives (12800 + 32385 + 127) / 255 = 177. With a = 255 the colour comes out
                // unchanged, with a = 0 it is 255.
                c[s] = static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
            }
            rows[y][x] = {c[0], c[1], c[2]};
        }
    return rows;
}

// Holds the kinds for which libtiff's RGBA is the right answer; those where it is not belong to
// TiffRounded, which computes the answer from the samples.
class TiffKinds : public testing::TestWithParam<Kind> {};

// The file is decoded twice from the same bytes, by the reader and by libtiff, so the samples
// written need not be known here. That also suits JPEG, whose pixels differ from the ones written.
TEST_P(TiffKinds, ReadAsLibtiffDecodesThem)
{
    const Kind& kind = GetParam();
    const Bytes file = Write(kind);
    EXPECT_TRUE(RowsAre(Read(file), Reference(file)));
}

constexpr std::uint16_t kBlack = PHOTOMETRIC_MINISBLACK, kWhite = PHOTOMETRIC_MINISWHITE, kRgb = PHOTOMETRIC_RGB,
                        kPalette = PHOTOMETRIC_PALETTE;

// After name, bits, samples, photometric and compression come three flags, false when left out:
// tiled, alpha, separate planes. The name becomes the test's name too, so googletest wants it
// unique in the suite and made of letters and digits. Rgb16 is in both suites, so its pixels have
// to agree with libtiff's decoding and with the rounded samples.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TiffKinds,
    testing::Values(Kind{"Bilevel", 1, 1, kBlack, COMPRESSION_NONE}, Kind{"BilevelWhite", 1, 1, kWhite, COMPRESSION_NONE},
                    Kind{"Group3", 1, 1, kWhite, COMPRESSION_CCITTFAX3},
                    Kind{"Group4", 1, 1, kWhite, COMPRESSION_CCITTFAX4},
                    Kind{"Group4Tiled", 1, 1, kWhite, COMPRESSION_CCITTFAX4, true},
                    Kind{"PackBits", 1, 1, kBlack, COMPRESSION_PACKBITS},
                    Kind{"Grey4", 4, 1, kBlack, COMPRESSION_NONE}, Kind{"Grey", 8, 1, kBlack, COMPRESSION_LZW},
                    Kind{"GreyWhite", 8, 1, kWhite, COMPRESSION_ADOBE_DEFLATE},
                    Kind{"GreyTiled", 8, 1, kBlack, COMPRESSION_NONE, true},
                    Kind{"GreyJpeg", 8, 1, kBlack, COMPRESSION_JPEG},
                    Kind{"Palette4", 4, 1, kPalette, COMPRESSION_PACKBITS},
                    Kind{"Palette", 8, 1, kPalette, COMPRESSION_LZW},
                    Kind{"Rgb", 8, 3, kRgb, COMPRESSION_NONE}, Kind{"RgbLzw", 8, 3, kRgb, COMPRESSION_LZW},
                    Kind{"RgbDeflateTiled", 8, 3, kRgb, COMPRESSION_ADOBE_DEFLATE, true},
                    Kind{"RgbJpeg", 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG},
                    Kind{"RgbJpegTiled", 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, true},
                    Kind{"Rgb16", 16, 3, kRgb, COMPRESSION_LZW},
                    Kind{"RgbPlanes", 8, 3, kRgb, COMPRESSION_LZW, false, false, true}),
    [](const testing::TestParamInfo<Kind>& param) { return param.param.name; });

// Where libtiff's RGBA is not the picture: 16-bit grey it cuts to its high
// byte, and alpha it leaves premultiplied.
class TiffRounded : public testing::TestWithParam<Kind> {};

// No libtiff decoding takes part in the expected side: it is computed from the samples alone.
TEST_P(TiffRounded, ReadAsAPngOfTheSameSamples)
{
    const Kind& kind = GetParam();
    EXPECT_TRUE(RowsAre(Read(Write(kind)), Expected(kind)));
}

// Each kind here has 8 or 16 bits, the depths that Expected can scale.
INSTANTIATE_TEST_SUITE_P(Kinds, TiffRounded,
                         testing::Values(Kind{"Grey16", 16, 1, kBlack, COMPRESSION_NONE},
                                         Kind{"Grey16White", 16, 1, kWhite, COMPRESSION_LZW},
                                         Kind{"Grey16Tiled", 16, 1, kBlack, COMPRESSION_ADOBE_DEFLATE, true},
                                         Kind{"Rgb16", 16, 3, kRgb, COMPRESSION_NONE},
                                         Kind{"RgbAlpha", 8, 4, kRgb, COMPRESSION_LZW, false, true},
                                         Kind{"GreyAlphaTiled", 8, 2, kBlack, COMPRESSION_NONE, true, true},
                                         Kind{"RgbAlphaPlanes", 8, 4, kRgb, COMPRESSION_NONE, false, true, true},
                                         Kind{"Grey16AlphaWhite", 16, 2, kWhite, COMPRESSION_LZW, false, true}),
                         [](const testing::TestParamInfo<Kind>& param) { return param.param.name; });

// A file that declares an alpha sample but gives a pixel one sample in all,
// which is then its grey: reading an alpha beside it went past the strip.
TEST(TiffRounded, AnAlphaWithNoRoomBesideTheGreyIsNoAlpha)
{
    // Both depths are tried, since a sample beside the grey would lie one byte further on in one
    // and two bytes in the other.
    for (const std::uint16_t bits : {8, 16}) {
        Kind declared{"GreyDeclaringAlpha", bits, 1, kWhite, COMPRESSION_NONE, false, true};
        Kind grey = declared;
        // The expected picture is taken from a copy without the alpha: with one sample and an
        // alpha declared, Expected would count no colours at all and take the grey for the alpha.
        grey.alpha = false;
        EXPECT_TRUE(RowsAre(Read(Write(declared)), Expected(grey))) << bits << " bits";
    }
}

const Kind kPlain{"Plain", 8, 3, kRgb, COMPRESSION_NONE};

// A file of three pages, joined by tiffcp: the first one is read.
TEST(TiffPages, TheFirstPageIsRead)
{
    const Kind grey{"PageGrey", 8, 1, kBlack, COMPRESSION_LZW}, bilevel{"PageBilevel", 1, 1, kWhite, COMPRESSION_CCITTFAX4};
    // These files have to stay on disk until tiffcp has joined them, so WriteFile is used and not
    // Write.
    const std::string first = WriteFile(kPlain, "page1.tif"), second = WriteFile(grey, "page2.tif"),
                      third = WriteFile(bilevel, "page3.tif"), joined = TempPath("pages.tif");
    const std::string command = "tiffcp " + first + " " + second + " " + third + " " + joined;
    // The shell gives a nonzero status when the tool is not installed, and the test is then
    // skipped rather than failed.
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "tiffcp (libtiff-tools) is needed";
    // The reference is the first page's own file, not the joined one, so the choice of page does
    // not rest on libtiff making the same choice.
    EXPECT_TRUE(RowsAre(Read(Slurp(joined)), Reference(Slurp(first))));
    for (const std::string& path : {first, second, third, joined})
        std::filesystem::remove(path);
}

std::uint32_t PagesOf(const Bytes& file)
{
    MemoryBytes source(file);
    return TiffPageCount(source);
}

// Reads little-endian whatever the machine. The top byte is widened to unsigned before its shift,
// because a byte of 0x80 or more shifted by 24 would not fit in an int. The four bytes have to lie
// inside the file; nothing checks it.
std::uint32_t Get32(const Bytes& file, std::size_t at)
{
    return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | std::uint32_t{file[at + 3]} << 24;
}

// Where the link to the next directory lies in the little-endian classic
// file's page-th directory (from 0).
std::size_t NextLinkAt(const Bytes& file, int page)
{
    // A classic directory is a count of 2 bytes, entries of 12 bytes each, then the link. One with
    // 10 entries at offset 8 has its link at 8 + 2 + 120 = 130.
    const auto link = [&](std::size_t ifd) { return ifd + 2 + 12 * std::size_t(file[ifd] | file[ifd + 1] << 8); };
    // Bytes 4 to 7 of the header hold the offset of the first directory.
    std::size_t ifd = Get32(file, 4);
    for (int i = 0; i < page; ++i)
        ifd = Get32(file, link(ifd));
    // This is the position of the link and not its value, so that a test can overwrite it. The
    // page has to exist: going past the last one would follow its link of 0 into the header.
    return link(ifd);
}

// A file of pages pages of scans' kinds, written page after page through libtiff.
Bytes Pages(std::size_t pages)
{
    // The order matters: the first page is kPlain for any number of pages, so Pages(1) can serve
    // as the reference for the first page of Pages(3).
    const std::vector<Kind> kinds{kPlain, Kind{"PageGrey", 8, 1, kBlack, COMPRESSION_LZW},
                                  Kind{"PageFax", 1, 1, kWhite, COMPRESSION_CCITTFAX4}};
    const std::string path = TempPath("pages-" + std::to_string(pages) + ".tif");
    // Takes the first pages of the list, so pages may not be more than the three kinds in it.
    EXPECT_TRUE(WritePages(std::vector<Kind>(kinds.begin(), kinds.begin() + static_cast<std::ptrdiff_t>(pages)), path));
    Bytes file = Slurp(path);
    std::filesystem::remove(path);
    return file;
}

// A chain of count directories of no entries, one after another: classic
// (a count of 2 bytes, a link of 4) or BigTIFF (8 and 8).
Bytes EmptyChain(std::uint32_t count, bool big)
{
    // A directory without entries is just its count and its link: 2 + 4 = 6 bytes in a classic
    // file, 8 + 8 = 16 in a BigTIFF.
    const std::size_t header = big ? 16 : 8, each = big ? 16 : 6;
    // The bytes start as zero, which already makes every entry count 0 and the last link 0, the
    // end of the chain. Only the header and the other links have to be filled in.
    Bytes file(header + each * count);
    // The classic header puts the first directory at 8. The BigTIFF one gives the size of its
    // offsets, 8, then two zero bytes, then the first directory at 16; the rest of that offset
    // stays zero.
    const std::uint8_t classic[] = {'I', 'I', 42, 0, 8, 0, 0, 0}, bigTiff[] = {'I', 'I', 43, 0, 8, 0, 0, 0, 16};
    big ? std::copy(std::begin(bigTiff), std::end(bigTiff), file.begin())
        : std::copy(std::begin(classic), std::end(classic), file.begin());
    // Stops before the last directory, whose link stays 0. Adding to i rather than subtracting
    // from count keeps a count of 0 from wrapping round.
    for (std::uint32_t i = 0; i + 1 < count; ++i) {
        // The link is the end of the directory. In a classic file the first lies at 8, has its
        // link at 10 and points to 14; in a BigTIFF it lies at 16, has its link at 24 and points
        // to 32. Four bytes written are enough for the long link too, as its upper half is already
        // zero.
        const std::size_t at = header + each * i, link = at + each - (big ? 8 : 4);
        Put32(file, link, static_cast<std::uint32_t>(at + each));
    }
    return file;
}

// The pages of the main chain, as far as it can be read: a damaged link or
// a loop ends the count, a chain past the most counted is told as that many.
TEST(TiffPages, CountedAlongTheMainChain)
{
    const Bytes three = Pages(3);
    Bytes pastTheEnd = three, loop = three, intoText = three;
    // Pages count from 0 here, so this breaks the second page's link: two pages can still be
    // reached.
    Put32(pastTheEnd, NextLinkAt(three, 1), static_cast<std::uint32_t>(three.size() + 1000));
    // The last page links back to the first, so a count that did not notice the loop would run
    // past 3.
    Put32(loop, NextLinkAt(three, 2), Get32(three, 4));
    // The link leads to the last byte of the file, where not even the two bytes of an entry count
    // fit.
    Put32(intoText, NextLinkAt(three, 0), static_cast<std::uint32_t>(three.size() - 1));
    struct Case {
        const char* name;
        Bytes file;
        std::uint32_t pages;
    };
    // A chain of exactly the most counted and one longer by a directory give the same number, so
    // that number means "at least as many". A file that is no TIFF, or whose first directory
    // cannot be reached, counts as 0 pages and does not throw.
    const Case cases[] = {
        {"OnePage", Pages(1), 1},
        {"TwoPages", Pages(2), 2},
        {"ThreePages", three, 3},
        {"SecondLinkPastTheEnd", pastTheEnd, 2},
        {"FirstLinkToTheLastByte", intoText, 1},
        {"LastLinkBackToTheFirst", loop, 3},
        {"HeaderAlone", Bytes{'I', 'I', 42, 0}, 0},
        {"FirstDirectoryPastTheEnd", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0}, 0},
        {"NoTiff", WriteBmp(BmpFields{}), 0},
        {"MostCounted", EmptyChain(kMostTiffPagesCounted, false), kMostTiffPagesCounted},
        {"OverTheMost", EmptyChain(kMostTiffPagesCounted + 1, false), kMostTiffPagesCounted},
        {"BigTiffMostCounted", EmptyChain(kMostTiffPagesCounted, true), kMostTiffPagesCounted},
        {"BigTiffOverTheMost", EmptyChain(kMostTiffPagesCounted + 1, true), kMostTiffPagesCounted},
        {"BigTiffThree", EmptyChain(3, true), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PagesOf(c.file), c.pages) << c.name;
}

// A damaged chain after the first page costs nothing of the first page.
TEST(TiffPages, ADamagedChainStillLoadsTheFirstPage)
{
    Bytes file = Pages(3);
    Put32(file, NextLinkAt(file, 1), static_cast<std::uint32_t>(file.size() + 1000));
    // The reference is a file of the first page alone, untouched by the damage.
    EXPECT_TRUE(RowsAre(Read(file), Reference(Pages(1))));
}

// Files as libtiff's tools write them: a PPM picture made RGB (ppm2tiff),
// grey (tiff2bw), and tiled (tiffcp).
TEST(TiffTools, FilesTheyWrite)
{
    const std::string ppm = TempPath("tools.ppm"), rgb = TempPath("tools-rgb.tif"), grey = TempPath("tools-grey.tif"),
                      tiled = TempPath("tools-tiled.tif");
    {
        // The block closes the stream, so the whole picture is on disk before ppm2tiff reads it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        // The conversion to char keeps the low byte, so the values wrap round and each channel
        // gets its own pattern.
        for (std::uint32_t y = 0; y < kHeight; ++y)
            for (std::uint32_t x = 0; x < kWidth; ++x)
                out << char(x * 7) << char(y * 11) << char((x ^ y) * 5);
    }
    // The RGB file has to be made first, as the other two are made from it; the && stops at the
    // first command that fails. The three also differ in compression: PackBits, LZW and Deflate.
    const std::string commands = "ppm2tiff -c packbits " + ppm + " " + rgb + " && tiff2bw -c lzw " + rgb + " " + grey +
                                 " && tiffcp -c zip -t -w 16 -l 16 " + rgb + " " + tiled;
    if (std::system(commands.c_str()) != 0)
        GTEST_SKIP() << "ppm2tiff, tiff2bw and tiffcp (libtiff-tools) are needed";
    for (const std::string& path : {rgb, grey, tiled}) {
        const Bytes file = Slurp(path);
        EXPECT_TRUE(RowsAre(Read(file), Reference(file))) << path;
    }
    for (const std::string& path : {ppm, rgb, grey, tiled})
        std::filesystem::remove(path);
}

// A fax as fax2tiff makes it of raw Group 3 data: bits in the other fill
// order, one strip, fax tags; the same picture as the page it came from.
TEST(TiffTools, FaxFromRawGroup3)
{
    const Kind page{"FaxPage", 1, 1, kWhite, COMPRESSION_CCITTFAX3};
    const std::string source = WriteFile(page, "fax-source.tif"), raw = TempPath("fax.g3"), fax = TempPath("fax.tif");
    {
        TIFF* tiff = TIFFOpen(source.c_str(), "r");
        std::ofstream out(raw, std::ios::binary);
        // The strips are copied as they are stored, without decoding, which leaves the bare Group
        // 3 data that fax2tiff takes as input.
        for (tstrip_t strip = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
            std::vector<char> bytes(static_cast<std::size_t>(TIFFRawStripSize(tiff, strip)));
            TIFFReadRawStrip(tiff, strip, bytes.data(), static_cast<tmsize_t>(bytes.size()));
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        TIFFClose(tiff);
    }
    // Raw fax data names neither its width nor its bit order, so both are given: -X the pixels in
    // a row, -M that the most significant bit comes first.
    const std::string command = "fax2tiff -M -X " + std::to_string(kWidth) + " -o " + fax + " " + raw;
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "fax2tiff (libtiff-tools) is needed";
    EXPECT_TRUE(RowsAre(Read(Slurp(fax)), Reference(Slurp(source))));
    for (const std::string& path : {source, raw, fax})
        std::filesystem::remove(path);
}

// The kinds in big-endian byte order and as BigTIFF.
TEST(TiffByteOrder, BigEndianAndBigTiff)
{
    // These are libtiff's mode letters, not those of fopen: b asks for big-endian order, not for
    // binary, and 8 for BigTIFF.
    for (const char* mode : {"wb", "w8"}) {
        const std::string path = TempPath(std::string("order_") + mode + ".tif");
        // Samples of 16 bits make the byte order matter in the pixels too, not just in the tags.
        ASSERT_TRUE(WriteTiff(Kind{"Rgb16", 16, 3, kRgb, COMPRESSION_NONE}, path, mode));
        const Bytes file = Slurp(path);
        std::filesystem::remove(path);
        EXPECT_TRUE(RowsAre(Read(file), Reference(file))) << mode;
    }
}

// The resolution tags become the bitmap's, in pixels a metre; a unit of
// none gives only an aspect, no resolution.
TEST(TiffResolution, TakenFromItsTags)
{
    struct Case {
        const char* name;
        float x, y;
        std::uint16_t unit; // 0: no unit tag, an inch
        std::optional<TResolution> expected;
    };
    // An inch is 0.0254 m: 300 / 0.0254 = 11811.02 gives 11811. The result is rounded, not cut, as
    // 196 shows: 7716.54 becomes 7717. A centimetre multiplies by 100.
    const Case cases[] = {
        {"Inch", 300, 600, RESUNIT_INCH, TResolution{11811, 23622}},
        {"DefaultUnit", 204, 196, 0, TResolution{8031, 7717}},
        {"Centimetre", 118.11f, 118.11f, RESUNIT_CENTIMETER, TResolution{11811, 11811}},
        {"NoUnit", 1, 2, RESUNIT_NONE, std::nullopt},
        {"Zero", 0, 0, RESUNIT_INCH, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string path = TempPath(std::string("resolution_") + c.name + ".tif");
        ASSERT_TRUE(WriteTiff(kPlain, path, "w", [&](TIFF* tiff) {
            TIFFSetField(tiff, TIFFTAG_XRESOLUTION, c.x);
            TIFFSetField(tiff, TIFFTAG_YRESOLUTION, c.y);
            if (c.unit != 0)
                TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, c.unit);
        }));
        const Bytes file = Slurp(path);
        std::filesystem::remove(path);
        const std::optional<TResolution> got = Read(file).GetResolution();
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.name << ": " << got->xPixelsPerMetre << " x " << got->yPixelsPerMetre;
        }
    }
}

// The little-endian classic file's first directory entry of tag, and where
// its value lies.
std::size_t EntryValueAt(const Bytes& file, std::uint16_t tag)
{
    const std::uint32_t ifd = file[4] | file[5] << 8 | file[6] << 16 | std::uint32_t{file[7]} << 24;
    const unsigned count = file[ifd] | file[ifd + 1] << 8;
    for (unsigned i = 0; i < count; ++i) {
        // An entry is 12 bytes: tag 2, type 2, count 4, value 4. In a directory at 8 the second
        // entry starts at 22 and its value lies at 30.
        const std::size_t at = ifd + 2 + 12 * i;
        if ((file[at] | file[at + 1] << 8) == tag)
            return at + 8;
    }
    // The test is marked as failed, and the 0 returned only lets it run on to its end.
    ADD_FAILURE() << "no tag " << tag;
    return 0;
}

// Works on its own copy, so one good file serves many cases and calls can be nested to change two
// tags. It fits only a tag whose value stands in the entry itself; for a longer one the four bytes
// are an offset.
Bytes WithValue(Bytes file, std::uint16_t tag, std::uint32_t value)
{
    Put32(file, EntryValueAt(file, tag), value);
    return file;
}

// One strip, so that its offset is the entry's value itself. Its width and
// height are SHORT values, which the entry's low bytes hold.
const Kind kOneStrip{"OneStrip", 8, 1, kBlack, COMPRESSION_NONE};

Bytes OneStrip()
{
    const std::string path = TempPath("onestrip.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    SetFields(tiff, kOneStrip);
    // Set after SetFields so that this value is the one that holds: all the rows go into a single
    // strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
    for (std::uint32_t y = 0; y < kHeight; ++y)
        TIFFWriteScanline(tiff, Row(kOneStrip, y).data(), y, 0);
    TIFFClose(tiff);
    Bytes file = Slurp(path);
    std::filesystem::remove(path);
    return file;
}

TEST(TiffDamaged, RefusedWithTheFilesName)
{
    const Bytes good = OneStrip(), lzw = Write(Kind{"Lzw", 8, 3, kRgb, COMPRESSION_LZW});
    struct Case {
        const char* name;
        Bytes file;
        const char* said;
    };
    // Only the start of each message is fixed, since what follows the last colon is the decoder's
    // own reason. The 60000 of Huge still fits a SHORT value, and its 3,600,000,000 pixels are far
    // over the limit.
    const Case cases[] = {
        {"HeaderAlone", Bytes{'I', 'I', 42, 0}, "x.tif: the file is damaged: its TIFF data cannot be decoded: "},
        {"DirectoryPastTheEnd", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0},
         "x.tif: the file is damaged: its TIFF data cannot be decoded: "},
        {"BigTiffHeaderCut", Bytes{'M', 'M', 0, 43, 0, 8}, "x.tif: the file is damaged: its TIFF data cannot be decoded: "},
        {"StripPastTheEnd", WithValue(good, TIFFTAG_STRIPOFFSETS, 1u << 30),
         "x.tif: the file is damaged: its TIFF data cannot be decoded: "},
        {"CutShort", Bytes(good.begin(), good.begin() + 200), "x.tif: the file is damaged: its TIFF data cannot be decoded: "},
        {"LzwCutShort", Bytes(lzw.begin(), lzw.begin() + static_cast<std::ptrdiff_t>(lzw.size() / 2)),
         "x.tif: the file is damaged: its TIFF data cannot be decoded: "},
        {"ZeroWidth", WithValue(good, TIFFTAG_IMAGEWIDTH, 0), "x.tif: the file is damaged: its TIFF data cannot be decoded: "},
        {"ZeroHeight", WithValue(good, TIFFTAG_IMAGELENGTH, 0), "x.tif: the file is damaged: "},
        {"Huge", WithValue(WithValue(good, TIFFTAG_IMAGEWIDTH, 60000), TIFFTAG_IMAGELENGTH, 60000),
         "x.tif: the picture is too large: 60000 x 60000 pixels is over the limit of 268,435,456"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.file).substr(0, std::string(c.said).size()), c.said) << c.name << ": " << ErrorOf(c.file);
}

// A kind libtiff cannot turn into RGBA is refused with its reason.
TEST(TiffUnsupported, SaysWhy)
{
    const std::string path = TempPath("float.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    const float row[] = {0.25f, 1.0f};
    TIFFWriteScanline(tiff, const_cast<float*>(row), 0, 0);
    TIFFClose(tiff);
    const Bytes file = Slurp(path);
    std::filesystem::remove(path);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the text.
    EXPECT_EQ(ErrorOf(file, "float.tif").rfind("float.tif: this kind of picture cannot be shown: libtiff cannot decode "
                                               "this TIFF picture: ",
                                               0),
              0u)
        << ErrorOf(file, "float.tif");
}

// The check hears of the picture before its pixels are decoded, and of its
// progress between batches, where a cancel stops it.
// A tiny file whose one strip, of thousands of samples a pixel, would take
// gigabytes to decode (a fuzzer's finding): the check hears of them first.
TEST(TiffCheck, AStripOfThousandsOfSamplesIsAskedForBeforeItIsTaken)
{
    // The picture has just 170,459 pixels, far below the limit on size, yet its one strip decodes
    // to 37 * 4607 * 8301 = 1,414,980,159 bytes. A check of width and height alone would let it
    // pass.
    constexpr std::uint32_t width = 37, height = 4607;
    constexpr std::uint16_t samples = 8301;
    const std::string path = testing::TempDir() + "many_samples.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    char data[16] = {};
    // The raw call stores the 16 bytes without encoding them, so the file stays tiny while its
    // tags promise the whole strip.
    ASSERT_EQ(TIFFWriteRawStrip(tiff, 0, data, sizeof data), tmsize_t{sizeof data});
    TIFFClose(tiff);
    const Bytes file = Slurp(path);
    std::filesystem::remove(path);

    std::uint64_t asked = 0;
    const auto refuse = [&](const PictureNeeds& needs) {
        // The first call comes before the size is known and has a width of 0; it has to be let
        // through for the one with the decoder's bytes to follow.
        if (needs.width == 0)
            return;
        asked = needs.decoderBytes;
        throw Exception("refused");
    };
    EXPECT_THROW(Read(file, "x.tif", PictureCheck(refuse)), Exception);
    EXPECT_GE(asked, std::uint64_t{width} * height * samples);
}

TEST(TiffCheck, AskedFirstAndCancelled)
{
    const Bytes file = Write(kPlain);
    std::vector<PictureNeeds> asked;
    const auto refuse = [&](const PictureNeeds& needs) {
        asked.push_back(needs);
        if (needs.width != 0)
            throw Exception("refused");
    };
    EXPECT_THROW(Read(file, "x.tif", PictureCheck(refuse)), Exception);
    // An assertion that ends the test, because the lines below index both calls: first the bytes
    // of the file held, then the size of the picture with what decoding it takes.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].fileBytesHeld, file.size());
    EXPECT_EQ(asked[1].width, int(kWidth));
    EXPECT_EQ(asked[1].height, int(kHeight));
    // Four bytes a pixel are the least that an RGBA raster of the whole picture needs.
    EXPECT_GE(asked[1].decoderBytes, 4u * kWidth * kHeight);

    LoadProgress progress;
    // Cancelled before the read starts, so the outcome does not depend on timing; the check itself
    // refuses nothing.
    progress.Cancel();
    EXPECT_THROW(Read(file, "x.tif", PictureCheck([](const PictureNeeds&) {}, &progress)), LoadCancelled);
}

// Files decoded at once on several threads keep their messages apart.
TEST(TiffThreads, EachMessageNamesItsOwnFile)
{
    // Both files are made before any thread starts, as the helpers that write them use fixed
    // paths. The threads only read the bytes.
    const Bytes damaged = WithValue(OneStrip(), TIFFTAG_STRIPOFFSETS, 1u << 30), good = Write(kPlain);
    // Sized once and never grown, so each thread can write its own element without a lock.
    std::vector<std::string> said(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < said.size(); ++i)
        threads.emplace_back([&, i] {
            const std::string name = "file" + std::to_string(i) + ".tif";
            for (int round = 0; round < 20; ++round) {
                // Odd threads read the damaged file and even ones the good file, so failures and
                // successes run side by side, and a message that strayed into another thread would
                // carry the wrong number or spoil a "(loaded)".
                said[i] = i % 2 ? ErrorOf(damaged, name.c_str()) : ErrorOf(good, name.c_str());
            }
        });
    // The strings may be read only after every thread has ended.
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < said.size(); ++i)
        EXPECT_EQ(said[i].rfind(i % 2 ? "file" + std::to_string(i) + ".tif: the file is damaged" : "(loaded)", 0), 0u)
            << said[i];
}

} // namespace
