// The result's files in each format: decoded by readers of their own (and
// the BMP file by the program's reader too), they hold the binarization's
// result pixel for pixel.
#include <cstring>
#include <tuple>

#include <gtest/gtest.h>

#include "formats/bmp/bmp.h"
#include "formats/write/encode.h"
#include "formats/write/result.h"
#include "bmp_file.h"
#include "imaging/binarize.h"
#include "result_decode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Read32(const Bytes& file, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, file.data() + at, 4);
    return value;
}

// Widths on both sides of a byte's and a 4-byte row's boundary, at thresholds across the range.
class ResultFile : public testing::TestWithParam<std::tuple<int, int>> {
protected:
    TBitmap Result() const
    {
        const auto [width, threshold] = GetParam();
        return *BinarizeBitmap(Waves(width, 5), threshold);
    }
};

TEST_P(ResultFile, BmpReadsBackAsTheResult)
{
    const TBitmap result = Result();
    const Bytes file = EncodeBlackAndWhiteBmp(result, "out.bmp");
    EXPECT_TRUE(SamePixels(ReadBmp(file, "out.bmp"), result));
}

INSTANTIATE_TEST_SUITE_P(WidthsAndThresholds, ResultFile,
                         testing::Combine(testing::Values(1, 7, 8, 9, 31, 32, 33, 97), testing::Values(0, 120, 248)));

// Each format, at widths about a byte's boundary and one wider than a
// strip of Group 4 code words; taller than a TIFF strip, so that a page of
// several strips is read back whole.
class ResultFormats : public testing::TestWithParam<std::tuple<ResultFormat, int>> {};

TEST_P(ResultFormats, DecodeAsTheResultTheSameEachTime)
{
    const auto [format, width] = GetParam();
    const TBitmap result = *BinarizeBitmap(Waves(width, 300), 120);
    const Bytes file = EncodeResult(format, result, "out");
    EXPECT_TRUE(SamePixels(decode::File(format, file), result));
    EXPECT_EQ(EncodeResult(format, result, "out"), file);
}

INSTANTIATE_TEST_SUITE_P(WidthsAndFormats, ResultFormats,
                         testing::Combine(testing::Values(ResultFormat::Png, ResultFormat::Bmp, ResultFormat::Tiff,
                                                          ResultFormat::Pbm),
                                          testing::Values(1, 7, 8, 9, 2481)));

TEST(ResultFormats, AllBlackAndAllWhitePagesDecodeWhole)
{
    for (const bool white : {false, true}) {
        const TBitmap page = decode::Picture(13, 3, [white](int, int) { return white; });
        for (const ResultFormat format : {ResultFormat::Png, ResultFormat::Bmp, ResultFormat::Tiff, ResultFormat::Pbm})
            EXPECT_TRUE(SamePixels(decode::File(format, EncodeResult(format, page, "out")), page))
                << ResultSuffix(format) << (white ? " white" : " black");
    }
}

TEST(ResultPbm, IsTheHeaderThenRowsOfBlackBitsWithZeroPadding)
{
    // White, black, then white; a second row all black.
    const TBitmap result = decode::Picture(10, 2, [](int x, int y) { return y == 0 && x != 1; });
    const Bytes file = EncodeResult(ResultFormat::Pbm, result, "out.pbm");
    const std::string header = "P4\n10 2\n";
    ASSERT_EQ(file.size(), header.size() + 4);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), header);
    EXPECT_EQ(file[8], 0x40);
    EXPECT_EQ(file[9], 0x00);
    EXPECT_EQ(file[10], 0xFF);
    EXPECT_EQ(file[11], 0xC0);
}

TEST(ResultFormatNames, SuffixesAndKindsInAnyCase)
{
    const struct {
        std::string_view name;
        std::optional<ResultFormat> format;
    } cases[] = {
        {"page.png", ResultFormat::Png},    {"PAGE.PNG", ResultFormat::Png},  {"a.b.bmp", ResultFormat::Bmp},
        {"scan.tif", ResultFormat::Tiff},   {"scan.TiFF", ResultFormat::Tiff}, {"p.pbm", ResultFormat::Pbm},
        {"page", std::nullopt},              {"page.jpg", std::nullopt},       {"page.png.gz", std::nullopt},
        {"out.png/page", std::nullopt},      {"page.", std::nullopt},          {"pagepng", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResultFormatOfName(c.name), c.format) << c.name;
    for (const ResultFormat format : {ResultFormat::Png, ResultFormat::Bmp, ResultFormat::Tiff, ResultFormat::Pbm})
        EXPECT_EQ(ResultFormatOfName(std::string("x.") + std::string(ResultSuffix(format))), format);
    EXPECT_EQ(ResultFormatNamed("png"), ResultFormat::Png);
    EXPECT_EQ(ResultFormatNamed("BMP"), ResultFormat::Bmp);
    EXPECT_EQ(ResultFormatNamed("tiff"), ResultFormat::Tiff);
    EXPECT_EQ(ResultFormatNamed("tif"), ResultFormat::Tiff);
    EXPECT_EQ(ResultFormatNamed("pbm"), ResultFormat::Pbm);
    EXPECT_EQ(ResultFormatNamed(""), std::nullopt);
    EXPECT_EQ(ResultFormatNamed("pngx"), std::nullopt);
    EXPECT_EQ(ResultFormatNamed(".png"), std::nullopt);
}

TEST(ResultBmp, HeadersAreThoseOfA1BitBottomUpFile)
{
    // Top row white then black, bottom row black then white.
    TBitmap result;
    result.SetSize(2, 2);
    std::memset(result.GetScanline(0), 255, 3);
    std::memset(result.GetScanline(1) + 3, 255, 3);
    const Bytes file = EncodeBlackAndWhiteBmp(result, "out.bmp");
    ASSERT_EQ(file.size(), 14u + 40 + 8 + 2 * 4);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(Read32(file, 2), file.size());
    EXPECT_EQ(Read32(file, 10), 62u);
    EXPECT_EQ(Read32(file, 14), 40u);
    EXPECT_EQ(Read32(file, 18), 2u);
    EXPECT_EQ(Read32(file, 22), 2u); // positive height: bottom-up
    EXPECT_EQ(Read32(file, 26), 1u | (1u << 16)); // one plane, 1 bit per pixel
    EXPECT_EQ(Read32(file, 30), 0u);              // uncompressed
    EXPECT_EQ(Read32(file, 38), 2835u);
    EXPECT_EQ(Read32(file, 42), 2835u);
    EXPECT_EQ(Read32(file, 54), 0x000000u); // index 0 black
    EXPECT_EQ(Read32(file, 58), 0xFFFFFFu); // index 1 white
    EXPECT_EQ(file[62], 0x40);               // bottom row first: black, white
    EXPECT_EQ(file[66], 0x80);               // then the top row: white, black
}

TEST(ResultRow, PacksEightPixelsAByteLeftmostHighWithZeroTail)
{
    TBitmap result;
    result.SetSize(10, 1);
    for (int x : {0, 2, 9})
        std::memset(result.GetScanline(0) + 3 * x, 255, 3);
    std::uint8_t out[2] = {0xAA, 0xAA};
    PackBlackAndWhiteRow(result.GetScanline(0), 10, out);
    EXPECT_EQ(out[0], 0xA0);
    EXPECT_EQ(out[1], 0x40);
}

} // namespace
