// RLE8 and RLE4 pixel data: runs, literal runs, end of line, delta, end of
// picture, skipped pixels black, overruns and short data refused.
#include <gtest/gtest.h>

#include "bmp/bmp.h"
#include "bmp_writer.h"
#include "core/exception.h"

using namespace bmptest;

namespace {

const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

// Palette index 0 is white, so that pixels left black were skipped, not written.
BmpFields Rle(unsigned bits, int width, int height, Bytes data)
{
    BmpFields f;
    f.width = width;
    f.height = height;
    f.bitsPerPixel = static_cast<std::uint16_t>(bits);
    f.compression = bits == 8 ? 1 : 2;
    f.palette = {kWhite, kRed, kGreen, kBlue};
    f.colorsUsed = 4;
    f.imageSize = static_cast<std::uint32_t>(data.size());
    f.pixels = std::move(data);
    return f;
}

TBitmap Read(const BmpFields& f)
{
    return ReadBmp(WriteBmp(f), "rle.bmp");
}

std::string ErrorOf(const BmpFields& f)
{
    try {
        Read(f);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(loaded)";
}

// The picture as one letter a pixel, rows top first: W white, R, G, B, K black.
std::vector<std::string> Letters(const TBitmap& bitmap)
{
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const Rgb c = PixelAt(bitmap, x, y);
            row += c == kWhite ? 'W' : c == kRed ? 'R' : c == kGreen ? 'G' : c == kBlue ? 'B' : c == kBlack ? 'K' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

} // namespace

TEST(Rle8, RunsEndOfLineAndEndOfPicture)
{
    const auto f = Rle(8, 4, 2, {4, 1, 0, 0, 2, 2, 2, 3, 0, 0, 0, 1});
    EXPECT_EQ(Letters(Read(f)), (Rows{"GGBB", "RRRR"}));
}

TEST(Rle8, LiteralRunsArePaddedToTwoBytes)
{
    const auto f = Rle(8, 5, 1, {0, 3, 1, 2, 3, 0, 0, 4, 1, 2, 3, 1, 0, 1});
    EXPECT_THROW(Read(f), Exception); // 3 + 4 pixels overrun a 5-pixel row
    const auto g = Rle(8, 7, 1, {0, 3, 1, 2, 3, 0, 0, 4, 1, 2, 3, 1, 0, 1});
    EXPECT_EQ(Letters(Read(g)), (Rows{"RGBRGBR"}));
}

TEST(Rle8, DeltaSkipsPixelsThatStayBlack)
{
    // Row 0 (bottom): R, then move right 2 and up 1 to (3, 1): B, end.
    const auto f = Rle(8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1});
    EXPECT_EQ(Letters(Read(f)), (Rows{"KKKK", "KKKB", "RKKK"}));
}

TEST(Rle8, EarlyEndOfLineLeavesTheRestOfTheRowBlack)
{
    const auto f = Rle(8, 4, 2, {2, 1, 0, 0, 1, 2, 0, 0, 0, 1});
    EXPECT_EQ(Letters(Read(f)), (Rows{"GKKK", "RRKK"}));
}

TEST(Rle8, EarlyEndOfPictureLeavesTheRestBlack)
{
    const auto f = Rle(8, 3, 3, {3, 3, 0, 1});
    EXPECT_EQ(Letters(Read(f)), (Rows{"KKK", "KKK", "BBB"}));
}

TEST(Rle8, DataMayEndWithoutAnEndOfPictureOnceEveryRowIsDone)
{
    EXPECT_EQ(Letters(Read(Rle(8, 2, 2, {2, 1, 0, 0, 2, 2, 0, 0}))), (Rows{"GG", "RR"}));
    EXPECT_EQ(Letters(Read(Rle(8, 2, 2, {2, 1, 0, 0, 2, 2}))), (Rows{"GG", "RR"}));
}

TEST(Rle8, IndicesOutsideThePaletteAreBlack)
{
    EXPECT_EQ(Letters(Read(Rle(8, 4, 1, {2, 200, 1, 1, 1, 77}))), (Rows{"KKRK"}));
}

TEST(Rle8, RunPastTheEndOfItsRowIsAnError)
{
    const std::string error = ErrorOf(Rle(8, 4, 2, {3, 1, 2, 1, 0, 1}));
    EXPECT_EQ(error, "rle.bmp: invalid RLE pixel data: run at byte 2 of the pixel data would go past the end of its "
                     "row (row 0 from the bottom, column 3)");
}

TEST(Rle8, LiteralRunPastTheEndOfItsRowIsAnError)
{
    EXPECT_NE(ErrorOf(Rle(8, 2, 2, {0, 3, 1, 1, 1, 0, 0, 1})).find("literal run at byte 0 of the pixel data would go "
                                                                    "past the end of its row"),
              std::string::npos);
}

TEST(Rle8, DeltaOutsideThePictureIsAnError)
{
    EXPECT_NE(ErrorOf(Rle(8, 4, 2, {0, 2, 5, 0})).find("a delta at byte 0 of the pixel data would go outside the picture"),
              std::string::npos);
    EXPECT_NE(ErrorOf(Rle(8, 4, 2, {0, 2, 1, 2, 0, 1})).find("a delta"), std::string::npos);
    // Moving to the very end of a row is no write, and allowed.
    EXPECT_EQ(Letters(Read(Rle(8, 4, 2, {0, 2, 4, 0, 0, 0, 1, 1, 0, 1}))), (Rows{"RKKK", "KKKK"}));
}

TEST(Rle8, PixelsBelowTheLastRowAreAnError)
{
    EXPECT_NE(ErrorOf(Rle(8, 2, 1, {2, 1, 0, 0, 1, 1, 0, 1})).find("run at byte 4 of the pixel data would go below the "
                                                                    "last row"),
              std::string::npos);
}

TEST(Rle8, DataCutShortIsAnError)
{
    const std::string error = ErrorOf(Rle(8, 2, 3, {2, 1, 0, 0}));
    EXPECT_EQ(error, "rle.bmp: the file is cut short: its pixel data ends at byte 4, in row 1 from the bottom of 3, "
                     "before the end-of-picture mark");
    EXPECT_NE(ErrorOf(Rle(8, 8, 1, {0, 5, 1, 2})).find("cut short"), std::string::npos); // literal run
    EXPECT_NE(ErrorOf(Rle(8, 8, 1, {0, 2, 1})).find("cut short"), std::string::npos);    // delta
    EXPECT_NE(ErrorOf(Rle(8, 8, 1, {4, 1, 0})).find("cut short"), std::string::npos);    // half a code
}

TEST(Rle4, RunsAlternateTheTwoNibbles)
{
    const auto f = Rle(4, 5, 2, {5, 0x12, 0, 0, 3, 0x33, 0, 1});
    EXPECT_EQ(Letters(Read(f)), (Rows{"BBBKK", "RGRGR"}));
}

TEST(Rle4, LiteralRunsArePaddedToTwoBytes)
{
    // 5 nibbles take 3 bytes, padded to 4; then 3 nibbles in 2 bytes.
    const auto f = Rle(4, 8, 1, {0, 5, 0x12, 0x31, 0x20, 0, 0, 3, 0x33, 0x10, 0, 1});
    EXPECT_EQ(Letters(Read(f)), (Rows{"RGBRGBBR"}));
}

TEST(Rle4, RunPastTheEndOfItsRowIsAnError)
{
    EXPECT_NE(ErrorOf(Rle(4, 4, 1, {5, 0x11, 0, 1})).find("past the end of its row"), std::string::npos);
    EXPECT_NE(ErrorOf(Rle(4, 4, 1, {0, 5, 0x11, 0x11, 0x10, 0, 0, 1})).find("literal run"), std::string::npos);
}

TEST(Rle4, DeltaAndEndOfLine)
{
    const auto f = Rle(4, 4, 2, {0, 2, 2, 0, 2, 0x11, 0, 0, 1, 0x30, 0, 1});
    EXPECT_EQ(Letters(Read(f)), (Rows{"BKKK", "KKRR"}));
}

TEST(Rle, TopDownRowsAreRefused)
{
    auto f = Rle(8, 2, -2, {0, 1});
    EXPECT_EQ(ErrorOf(f), "rle.bmp: invalid header field: height -2 (rows stored top-down, which RLE8 compression "
                          "does not allow)");
}

TEST(Rle, CompressionMustMatchTheBitDepth)
{
    auto f = Rle(8, 2, 2, {0, 1});
    f.compression = 2;
    EXPECT_EQ(ErrorOf(f), "rle.bmp: invalid header field: bits per pixel 8 (RLE4 compression needs 4)");
    auto g = Rle(4, 2, 2, {0, 1});
    g.compression = 1;
    EXPECT_EQ(ErrorOf(g), "rle.bmp: invalid header field: bits per pixel 4 (RLE8 compression needs 8)");
}
