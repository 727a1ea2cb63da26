#include "imaging/pageauto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "bench/quality/metrics.h"
#include "core/filebytes.h"
#include "formats/picture.h"
#include "imaging/binarize.h"
#include "imaging/otsu.h"
#include "split.h"

namespace {

void Fill(TBitmap& bitmap, int x, int y, std::uint8_t grey)
{
    std::memset(bitmap.GetScanline(y) + 3 * x, grey, 3);
}

bool SameBytes(const TBitmap& a, const TBitmap& b)
{
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetScanline(y), b.GetScanline(y), 3 * static_cast<std::size_t>(a.GetWidth())) != 0)
            return false;
    return true;
}

bool IsDirt(int x, int y)
{
    return y % 24 == 2 && x % 37 == 5;
}

// A page whose light falls off from left to right to a third of its
// brightness, with noise, and on it strokes of ink a third as bright as
// the paper where they lie: one threshold for the whole page blackens the
// dark side. truth gets the strokes.
TBitmap UnevenPage(int width, int height, TBitmap& truth)
{
    TBitmap page;
    page.SetSize(width, height);
    truth.SetSize(width, height);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int paper = 235 - 160 * x / width;
            // Lines of letters of 3-pixel strokes: verticals every 16 pixels, bars across half of them.
            const bool ink = y % 24 >= 6 && y % 24 < 21 && (x % 16 < 3 || (y % 24 < 9 && x % 32 < 16));
            const bool dirt = IsDirt(x, y);
            Fill(page, x, y, static_cast<std::uint8_t>((ink || dirt ? paper / 3 : paper) + noise(random)));
            Fill(truth, x, y, ink ? 0 : 255);
        }
    return page;
}

TEST(PageMethod, BeatsOneThresholdUnderUnevenLightAndClearsDirt)
{
    TBitmap truth;
    const TBitmap page = UnevenPage(360, 240, truth);
    const std::unique_ptr<TBitmap> result = BinarizePage(page);
    const double method = ScorePage(InkOf(*result), InkOf(truth)).fmeasure;
    const double otsu = ScorePage(InkOf(*BinarizeBitmap(page, OtsuThreshold(page, 127))), InkOf(truth)).fmeasure;
    EXPECT_GT(method, 95);
    EXPECT_GT(method, otsu + 10);
    int dirtLeft = 0;
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x)
            dirtLeft += IsDirt(x, y) && result->GetScanline(y)[3 * x] == 0 ? 1 : 0;
    EXPECT_EQ(dirtLeft, 0);
}

TEST(PageMethod, SameBytesOnOneThreadAndOnMany)
{
    TBitmap truth;
    const TBitmap page = UnevenPage(1100, 700, truth); // enough pixels for several threads
    std::unique_ptr<TBitmap> one;
    {
        SplitFor split(1);
        one = BinarizePage(page);
    }
    SplitFor split(KernelSplit{8, 1});
    EXPECT_TRUE(SameBytes(*one, *BinarizePage(page)));
    EXPECT_TRUE(SameBytes(*one, *BinarizePage(page)));
}

TEST(PageMethod, TinyAndFlatPicturesComeOutWhole)
{
    struct Case {
        int width, height;
        std::uint8_t grey;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{1, 1, 255}, Case{1, 37, 120}, Case{53, 1, 30}, Case{300, 200, 90}}) {
        TBitmap flat;
        flat.SetSize(c.width, c.height);
        for (int y = 0; y < c.height; ++y)
            std::memset(flat.GetScanline(y), c.grey, 3 * static_cast<std::size_t>(c.width));
        const std::unique_ptr<TBitmap> result = BinarizePage(flat);
        ASSERT_EQ(result->GetWidth(), c.width);
        ASSERT_EQ(result->GetHeight(), c.height);
        // One luminance shows no ink against paper: all white.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 3 * c.width; ++x)
                ASSERT_EQ(result->GetScanline(y)[x], 255) << c.width << " x " << c.height;
    }
    TBitmap empty;
    EXPECT_TRUE(BinarizePage(empty)->Empty());
}

// A page saved from the result prints at the size the scan had.
TEST(PageMethod, ResultKeepsTheSourcesResolution)
{
    TBitmap page;
    page.SetSize(40, 30);
    page.SetResolution(TResolution{11811, 11811});
    EXPECT_EQ(BinarizePage(page)->GetResolution(), page.GetResolution());
}

TEST(PageMethod, ThinPicturesKeepTheirInk)
{
    // A row and a column, each paper with a dark mark of two pixels in the middle.
    for (const bool across : {true, false}) {
        const int length = 200;
        TBitmap line;
        line.SetSize(across ? length : 1, across ? 1 : length);
        for (int i = 0; i < length; ++i)
            Fill(line, across ? i : 0, across ? 0 : i, i == 91 || i == 92 ? 40 : 220);
        const std::unique_ptr<TBitmap> result = BinarizePage(line);
        for (int i = 0; i < length; ++i) {
            const std::uint8_t* pixel = result->GetScanline(across ? 0 : i) + (across ? 3 * i : 0);
            EXPECT_EQ(pixel[0], i == 91 || i == 92 ? 0 : 255) << i;
        }
    }
}

TEST(PageMethod, TheDespeckleJudgesEachComponentWhole)
{
    // The despeckle goes over bands of 256 rows. Strokes 4 pixels wide (the
    // least speck kept is then 8 pixels) end one row past the first band's
    // last; 2 x 2 specks lie across the same edge and inside the first band.
    TBitmap page;
    page.SetSize(300, 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool stroke = y >= 150 && y <= 256 && x % 20 >= 10 && x % 20 < 14;
            const bool speck = (y == 255 || y == 256 || y == 100 || y == 101) && (x == 4 || x == 5);
            Fill(page, x, y, stroke || speck ? 40 : 220);
        }
    const std::unique_ptr<TBitmap> result = BinarizePage(page);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 300; ++x) {
            const bool stroke = y >= 150 && y <= 256 && x % 20 >= 10 && x % 20 < 14;
            ASSERT_EQ(result->GetScanline(y)[3 * x], stroke ? 0 : 255) << x << ", " << y;
        }
}

TBitmap Read(const std::string& name)
{
    const std::string path = std::string(PAGE_DATA_DIR) + "/" + name;
    FileBytes bytes(path);
    return ReadPicture(bytes, path, {});
}

// A piece of a real manuscript page (the Doxa project's, CC0) with its
// ground truth: the score it reached when the method was settled.
TEST(PageMethod, KeepsItsScoreOnAManuscriptPage)
{
    const PageScores scores = ScorePage(InkOf(*BinarizePage(Read("2john.png"))), InkOf(Read("2john-truth.png")));
    EXPECT_GT(scores.fmeasure, 85);
    EXPECT_LT(scores.drd, 4);
}

} // namespace
