// The result's files: decoded by the project's reader (BMP) and by libspng
// (PNG), they hold the binarization's result pixel for pixel.
#include <spng.h>

#include <cstring>
#include <memory>
#include <tuple>

#include <gtest/gtest.h>

#include "formats/bmp/bmp.h"
#include "formats/write/encode.h"
#include "bmp_file.h"
#include "imaging/binarize.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Read32(const Bytes& file, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, file.data() + at, 4);
    return value;
}

// libspng's reading of a PNG file as 8-bit grey, into a 24-bit bitmap.
TBitmap DecodePng(const Bytes& file)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> png(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(png.get(), file.data(), file.size());
    spng_ihdr header{};
    EXPECT_EQ(spng_get_ihdr(png.get(), &header), 0);
    EXPECT_EQ(header.bit_depth, 1);
    EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_GRAYSCALE);
    Bytes grey(std::size_t{header.width} * header.height);
    EXPECT_EQ(spng_decode_image(png.get(), grey.data(), grey.size(), SPNG_FMT_G8, 0), 0);
    TBitmap bitmap;
    bitmap.WriteRows(static_cast<int>(header.width), static_cast<int>(header.height), [&](int y, std::uint8_t* row) {
        for (std::uint32_t x = 0; x < header.width; ++x)
            std::memset(row + 3 * x, grey[y * header.width + x], 3);
    });
    return bitmap;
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

TEST_P(ResultFile, PngDecodesAsTheResult)
{
    const TBitmap result = Result();
    EXPECT_TRUE(SamePixels(DecodePng(EncodeBlackAndWhitePng(result, "out.png")), result));
}

INSTANTIATE_TEST_SUITE_P(WidthsAndThresholds, ResultFile,
                         testing::Combine(testing::Values(1, 7, 8, 9, 31, 32, 33, 97), testing::Values(0, 120, 248)));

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
