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
            // Letters of 3-pixel strokes: verticals every 12 pixels, a bar every 20 rows.
            const bool ink = y % 20 >= 4 && (x % 12 < 3 || (y % 20 < 7 && x % 24 < 12));
            Fill(page, x, y, static_cast<std::uint8_t>((ink ? paper / 3 : paper) + noise(random)));
            Fill(truth, x, y, ink ? 0 : 255);
        }
    return page;
}

TEST(PageMethod, BeatsOneThresholdWhereTheLightIsUneven)
{
    TBitmap truth;
    const TBitmap page = UnevenPage(360, 240, truth);
    const double method = ScorePage(InkOf(*BinarizePage(page)), InkOf(truth)).fmeasure;
    const double otsu = ScorePage(InkOf(*BinarizeBitmap(page, OtsuThreshold(page, 127))), InkOf(truth)).fmeasure;
    EXPECT_GT(method, 95);
    EXPECT_GT(method, otsu + 10);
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
