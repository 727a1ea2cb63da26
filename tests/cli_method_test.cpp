// The global and Otsu methods binarize the page where it lies: each result
// must be BinarizeBitmap's at the threshold used, however the rows are
// shared out, and a page shared with a copy must leave the copy as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "cli/method.h"
#include "core/pool.h"
#include "imaging/binarize.h"
#include "imaging/otsu.h"

namespace {

// Rows that differ from each other, so that a row written over another shows.
TBitmap Page(int width, int height)
{
    TBitmap page;
    page.SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = page.GetScanline(y);
        for (int i = 0; i < 3 * width; ++i)
            row[i] = static_cast<std::uint8_t>((i * 37 + y * 101 + (i * y) % 29) & 0xFF);
    }
    page.SetResolution(TResolution{3780, 2835});
    return page;
}

// The first row where two bitmaps of one size differ, or -1.
int FirstRowApart(const TBitmap& a, const TBitmap& b)
{
    const std::size_t bytes = 3 * static_cast<std::size_t>(a.GetWidth());
    for (int y = 0; y < a.GetHeight(); ++y)
        if (std::memcmp(a.GetScanline(y), b.GetScanline(y), bytes) != 0)
            return y;
    return -1;
}

struct Case {
    int width, height;
    Method method;
    int threshold; // for Global
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.width << 'x' << c.height << (c.method == Method::Otsu ? " otsu" : " global ") << c.threshold;
}

class InPlace : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        before_ = CurrentKernelSplit();
        SetKernelSplit({4, 0}); // every page on four threads, however small
    }
    void TearDown() override { SetKernelSplit(before_); }

private:
    KernelSplit before_{};
};

TEST_P(InPlace, GivesBinarizeBitmapsResultAndLeavesACopyAlone)
{
    const Case& c = GetParam();
    const TBitmap page = Page(c.width, c.height);
    const int threshold = c.method == Method::Otsu ? OtsuThreshold(page, kOtsuUnsplitThreshold) : c.threshold;
    const std::unique_ptr<TBitmap> expected = BinarizeBitmap(page, threshold);
    MethodChoice choice;
    choice.method = c.method;
    choice.threshold = c.threshold;
    MethodUsed used;
    const std::unique_ptr<TBitmap> result = BinarizeAsChosen(page, choice, used); // a copy, sharing the pixels
    ASSERT_EQ(used.threshold, threshold);
    ASSERT_EQ(result->GetWidth(), c.width);
    ASSERT_EQ(result->GetHeight(), c.height);
    EXPECT_EQ(FirstRowApart(*result, *expected), -1);
    EXPECT_EQ(result->GetResolution(), page.GetResolution());
    EXPECT_EQ(FirstRowApart(page, Page(c.width, c.height)), -1);
}

INSTANTIATE_TEST_SUITE_P(Pages, InPlace,
                         testing::Values(Case{1, 1, Method::Global, 127}, Case{7, 9, Method::Global, 0},
                                         Case{33, 40, Method::Otsu, 0}, Case{1025, 17, Method::Global, 248},
                                         Case{4099, 64, Method::Otsu, 0}, Case{640, 480, Method::Global, 254}));

} // namespace
