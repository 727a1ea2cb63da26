/*
 * Checks the rules TBitmap keeps for size, row layout, copying and reuse of memory. Rows are
 * reached through GetScanline: the non-const form gives a pointer that can still write after the
 * bitmap has been copied or moved, the const form only reads. Several tests therefore take a
 * pointer first, copy or move next and write last, then look at both bitmaps through const access.
 * The last two tests fill a large block with 0xFF and release it, so that bytes left over from it
 * would show in the next bitmap of the same size.
 */
#include "core/bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "core/exception.h"

TEST(Bitmap, NewBitmapIsEmpty)
{
    TBitmap bitmap;
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
}

TEST(Bitmap, ZeroWidthOrHeightIsEmpty)
{
    TBitmap bitmap;
    bitmap.SetSize(0, 5);
    EXPECT_TRUE(bitmap.Empty());
    bitmap.SetSize(5, 0);
    EXPECT_TRUE(bitmap.Empty());
}

TEST(Bitmap, RowsArePaddedToFourBytesAndStartBlack)
{
    // At 3 bytes a pixel these widths give strides of 4, 8, 12, 12, 16 and 24; width 4 fills its
    // 12 bytes exactly and has no padding.
    for (int width : {1, 2, 3, 4, 5, 7}) {
        TBitmap bitmap;
        bitmap.SetSize(width, 3);
        EXPECT_FALSE(bitmap.Empty());
        EXPECT_EQ(bitmap.GetStride(), static_cast<std::size_t>((3 * width + 3) / 4 * 4)) << width;
        // Row 1 lies exactly one stride above row 0 in memory. ReleaseDirtyBitmap relies on this
        // layout when it fills all rows with one memset from row 0.
        EXPECT_EQ(bitmap.GetScanline(1) - bitmap.GetScanline(0), static_cast<std::ptrdiff_t>(bitmap.GetStride()));
        for (int y = 0; y < 3; ++y)
            for (std::size_t i = 0; i < bitmap.GetStride(); ++i)
                ASSERT_EQ(bitmap.GetScanline(y)[i], 0) << "width " << width << " row " << y;
    }
}

TEST(Bitmap, RowOutsideThePictureRaises)
{
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    // The const reference picks the const overload of GetScanline, so both overloads are checked
    // for the same rows.
    const TBitmap& reader = bitmap;
    // Rows 0 and 1 exist, so -1 and 2 are the nearest bad ones; the two extremes would overflow if
    // an offset were computed in int before the check.
    for (int y : {-1, 2, INT_MAX, INT_MIN}) {
        EXPECT_THROW(bitmap.GetScanline(y), Exception) << y;
        EXPECT_THROW(reader.GetScanline(y), Exception) << y;
    }
    try {
        bitmap.GetScanline(2);
        FAIL() << "no exception for row 2";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "scan line 2 is outside the bitmap's 2 rows");
    }
}

TEST(Bitmap, BadSizesRaiseAndKeepThePicture)
{
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    // A marked byte: a failed SetSize that had already cleared or replaced the pixels would lose
    // the 7.
    bitmap.GetScanline(1)[0] = 7;
    EXPECT_THROW(bitmap.SetSize(-1, 1), Exception);
    EXPECT_THROW(bitmap.SetSize(1, -1), Exception);
    // Three bytes for each of these pixels come to about 1.4e19, more than a signed 64-bit count
    // can hold.
    EXPECT_THROW(bitmap.SetSize(INT_MAX, INT_MAX), Exception);
    EXPECT_EQ(bitmap.GetWidth(), 3);
    EXPECT_EQ(bitmap.GetHeight(), 2);
    EXPECT_EQ(bitmap.GetScanline(1)[0], 7);
}

TEST(Bitmap, AssignCopiesAndTheCopiesStayApart)
{
    TBitmap source;
    source.SetSize(3, 2);
    source.GetScanline(0)[0] = 1;
    // Byte 8 is the last pixel byte of a row of 3 pixels; bytes 9 to 11 are padding.
    source.GetScanline(1)[8] = 2;

    TBitmap copy;
    copy.Assign(source);
    EXPECT_EQ(copy.GetWidth(), 3);
    EXPECT_EQ(copy.GetHeight(), 2);
    const TBitmap& constCopy = copy;
    EXPECT_EQ(constCopy.GetScanline(0)[0], 1);
    EXPECT_EQ(constCopy.GetScanline(1)[8], 2);

    copy.GetScanline(0)[0] = 9;
    EXPECT_EQ(source.GetScanline(0)[0], 1);
    source.GetScanline(1)[8] = 5;
    EXPECT_EQ(constCopy.GetScanline(1)[8], 2);
}

// However the copy is made, a row pointer taken from the source before it
// never writes into the copy.
TEST(Bitmap, ARowTakenBeforeACopyNeverWritesIntoTheCopy)
{
    // The lambdas capture nothing, so they convert to plain function pointers and one loop can run
    // all three ways of copying.
    const std::pair<const char*, TBitmap (*)(const TBitmap&)> copies[] = {
        {"Assign", [](const TBitmap& a) { TBitmap b; b.Assign(a); return b; }},
        {"copy constructor", [](const TBitmap& a) { return TBitmap(a); }},
        {"copy assignment", [](const TBitmap& a) { TBitmap b; b = a; return b; }},
    };
    for (const auto& [name, copy] : copies) {
        TBitmap a;
        a.SetSize(3, 2);
        // The order matters: the pointer is taken before the copy, so the later write goes
        // straight to memory and TBitmap gets no call in which it could separate the two.
        std::uint8_t* row = a.GetScanline(1);
        const TBitmap b = copy(a);
        row[0] = 42;
        EXPECT_EQ(b.GetScanline(1)[0], 0) << name;
        EXPECT_EQ(std::as_const(a).GetScanline(1)[0], 42) << name;
    }
}

// A picture's resolution goes wherever its pixels go; a bitmap moved from
// is left with none, as it is left empty.
TEST(Bitmap, CopiesAndMovesKeepTheResolution)
{
    const TResolution resolution{11811, 5906};
    // The parameter is not const here, because the two moves have to change the bitmap they are
    // given.
    const std::pair<const char*, TBitmap (*)(TBitmap&)> ways[] = {
        {"Assign", [](TBitmap& a) { TBitmap b; b.Assign(a); return b; }},
        {"copy constructor", [](TBitmap& a) { return TBitmap(a); }},
        {"copy assignment", [](TBitmap& a) { TBitmap b; b = a; return b; }},
        {"move constructor", [](TBitmap& a) { return TBitmap(std::move(a)); }},
        {"move assignment", [](TBitmap& a) { TBitmap b; b = std::move(a); return b; }},
    };
    for (const auto& [name, way] : ways) {
        TBitmap a;
        a.SetSize(2, 2);
        a.SetResolution(resolution);
        const TBitmap b = way(a);
        EXPECT_EQ(b.GetResolution(), resolution) << name;
        const bool moved = std::string_view(name).starts_with("move");
        EXPECT_EQ(a.GetResolution(), moved ? std::nullopt : std::optional(resolution)) << name;
    }
    TBitmap unknown;
    unknown.SetSize(1, 1);
    TBitmap known;
    known.SetResolution(resolution);
    // Assign replaces a known resolution even when the source has none, so no old value is left
    // with new pixels.
    known.Assign(unknown);
    EXPECT_EQ(known.GetResolution(), std::nullopt);
}

TEST(Bitmap, ARowTakenBeforeAMoveStillNeverWritesIntoACopy)
{
    TBitmap a;
    a.SetSize(3, 2);
    std::uint8_t* row = a.GetScanline(0);
    // The pixels pass to the new owner without changing place, so row stays valid and the write
    // below shows in moved. The knowledge that a row was handed out has to pass along too, or b
    // would share memory that row can still write.
    TBitmap moved = std::move(a);
    EXPECT_TRUE(a.Empty());
    TBitmap b;
    b.Assign(moved);
    row[0] = 42;
    EXPECT_EQ(b.GetScanline(0)[0], 0);
    EXPECT_EQ(std::as_const(moved).GetScanline(0)[0], 42);
}

// What WriteRows writes hands no row out, so copying the result is free.
TEST(Bitmap, RowsWrittenByWriteRowsAreSharedByCopies)
{
    TBitmap written;
    // Each row gets its 15 pixel bytes, set to 10, 11 or 12; the callback leaves byte 15 of the
    // 16-byte stride alone, yet it must read 0 below.
    written.WriteRows(5, 3, [](int y, std::uint8_t* row) { std::memset(row, 10 + y, 15); });
    ASSERT_EQ(written.GetWidth(), 5);
    ASSERT_EQ(written.GetHeight(), 3);
    TBitmap copy;
    copy.Assign(written);
    // Equal addresses prove the sharing. Both sides are read as const, since asking for a writable
    // row would call for separate pixels.
    EXPECT_EQ(std::as_const(copy).GetScanline(0), std::as_const(written).GetScanline(0)) << "not shared";
    for (int y = 0; y < 3; ++y) {
        const std::uint8_t* row = std::as_const(copy).GetScanline(y);
        EXPECT_EQ(row[0], 10 + y);
        EXPECT_EQ(row[14], 10 + y);
        EXPECT_EQ(row[15], 0) << "padding";
    }
}

TEST(Bitmap, AssignOfAnEmptyBitmapEmpties)
{
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    bitmap.Assign(TBitmap{});
    EXPECT_TRUE(bitmap.Empty());
}

// Big enough that its pixels are kept for reuse when it is released; the odd
// width gives each row 3 bytes of padding.
constexpr int kBigWidth = 401, kBigHeight = 300;

// Where the pixels were of a released bitmap whose every byte is 0xFF.
std::uintptr_t ReleaseDirtyBitmap()
{
    TBitmap dirty;
    dirty.SetSize(kBigWidth, kBigHeight);
    // Covers the padding too: a row has 1203 pixel bytes in a stride of 1204, so 361200 bytes are
    // filled.
    std::memset(dirty.GetScanline(0), 0xFF, dirty.GetStride() * kBigHeight);
    // The address is returned as an integer because the block is released when dirty goes out of
    // scope; it may be compared but not read through.
    return reinterpret_cast<std::uintptr_t>(dirty.GetScanline(0));
}

TEST(Bitmap, ReleasedPixelsAreReusedAndClearedBySetSize)
{
    const std::uintptr_t released = ReleaseDirtyBitmap();
    TBitmap bitmap;
    // The size must match the released bitmap's, and no other bitmap may be made in between, for
    // the same block to come back.
    bitmap.SetSize(kBigWidth, kBigHeight);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(std::as_const(bitmap).GetScanline(0)), released) << "the released block was not reused";
    for (int y = 0; y < kBigHeight; ++y)
        for (std::size_t i = 0; i < bitmap.GetStride(); ++i)
            ASSERT_EQ(bitmap.GetScanline(y)[i], 0) << "row " << y << " byte " << i;
}

TEST(Bitmap, SetSizeForOverwriteClearsThePaddingOfReusedPixels)
{
    ReleaseDirtyBitmap();
    TBitmap bitmap;
    bitmap.SetSizeForOverwrite(kBigWidth, kBigHeight);
    ASSERT_EQ(bitmap.GetWidth(), kBigWidth);
    ASSERT_EQ(bitmap.GetHeight(), kBigHeight);
    // Only bytes from 1203 on are checked, as the pixel bytes are left for the caller to write.
    for (int y = 0; y < kBigHeight; ++y)
        for (std::size_t i = 3 * kBigWidth; i < bitmap.GetStride(); ++i)
            ASSERT_EQ(bitmap.GetScanline(y)[i], 0) << "row " << y << " byte " << i;
}
