/*
 * Runs Despeckle on small pictures written as rows of text. Drawn turns the rows into a bitmap,
 * Despeckle changes that bitmap in place, and Drawing turns it back into rows, so a failed
 * comparison shows the picture itself. The table of shapes feeds one parameterized test, while the
 * last test calls Despeckle twice on the same bitmap.
 */
#include "imaging/despeckle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Drawn as rows of text: '#' black, '.' white, '?' grey.
TBitmap Drawn(const std::vector<std::string>& rows)
{
    TBitmap bitmap;
    // The first row sets the width, so there must be at least one row and none may be shorter than
    // the first.
    bitmap.SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < bitmap.GetHeight(); ++y)
        for (int x = 0; x < bitmap.GetWidth(); ++x)
            std::fill_n(bitmap.GetScanline(y) + 3 * x, 3, rows[y][x] == '#' ? 0 : rows[y][x] == '.' ? 255 : 128);
    return bitmap;
}

// The reverse of Drawn, but coarser: whatever is neither pure black nor pure white becomes '?', so
// a change from one grey to another would not show.
std::vector<std::string> Drawing(const TBitmap& bitmap)
{
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            const std::uint8_t* p = bitmap.GetScanline(y) + 3 * x;
            row += p[0] == 0 && p[1] == 0 && p[2] == 0 ? '#' : p[0] == 255 && p[1] == 255 && p[2] == 255 ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

struct Shape {
    std::string name;
    int minimum;
    std::vector<std::string> before, after;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Shape's namespace;
// failures then print the name.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

class DespeckleShapes : public testing::TestWithParam<Shape> {};

} // namespace

TEST_P(DespeckleShapes, RemovesExactlyTheSmallComponents)
{
    const Shape& shape = GetParam();
    TBitmap bitmap = Drawn(shape.before);
    Despeckle(bitmap, shape.minimum);
    EXPECT_EQ(Drawing(bitmap), shape.after);
}

// In the first shape the 2 pixels at the left are fewer than 3 and go, while the column of 3
// stays. Tests are named by index because the shapes' names contain spaces, which GoogleTest does
// not allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, DespeckleShapes,
    testing::Values(
        Shape{"a speck of N - 1 pixels goes, one of N stays", 3,
              {"##....#", "......#", "......#"},
              {"......#", "......#", "......#"}},
        Shape{"diagonal neighbours are one component", 3,
              {"#....", ".#...", "..#..", "....."},
              {"#....", ".#...", "..#..", "....."}},
        Shape{"pixels apart by a gap are not", 2,
              {"#.#.#", ".....", "#.#.#"},
              {".....", ".....", "....."}},
        Shape{"an anti-diagonal joins too", 4,
              {"...#", "..#.", ".#..", "#..."},
              {"...#", "..#.", ".#..", "#..."}},
        Shape{"a U of 9 pixels whose arms meet only below stays at 9", 9,
              {"#...#", "#...#", "#####", "....."},
              {"#...#", "#...#", "#####", "....."}},
        Shape{"and goes at 10", 10,
              {"#...#", "#...#", "#####", "....."},
              {".....", ".....", ".....", "....."}},
        Shape{"specks touching every border and corner", 2,
              {"#...#...#", ".........", "#.......#", ".........", "#...#...#"},
              {".........", ".........", ".........", ".........", "........."}},
        Shape{"a frame of 16 pixels along the borders stays at 16", 16,
              {"######", "#....#", "#....#", "######"},
              {"######", "#....#", "#....#", "######"}},
        Shape{"off leaves everything", 0,
              {"#.#", "...", "#.#"},
              {"#.#", "...", "#.#"}},
        Shape{"one pixel picture", 2, {"#"}, {"."}},
        Shape{"other colours count as white", 2, {"#?", "??"}, {".?", "??"}}),
    [](const testing::TestParamInfo<Shape>& shape) { return "Shape" + std::to_string(shape.index); });

// A speck of N pixels next to one of N - 1 that only a diagonal would join:
// 4-connected they would be two, 8-connected they are one of 2N - 1.
TEST(Despeckle, EightConnectedNotFourConnected)
{
    TBitmap bitmap = Drawn({"###....", "...###.", "......."});
    // The two runs of 3 touch only at a corner, columns 2 and 3. Joined they count 6, not fewer
    // than 6, and stay; counted apart, each 3 would go.
    Despeckle(bitmap, 6);
    EXPECT_EQ(Drawing(bitmap), (std::vector<std::string>{"###....", "...###.", "......."}));
    // Works on what the first call left, which is why that has to be the whole picture: now 6 is
    // fewer than 7 and all goes.
    Despeckle(bitmap, 7);
    EXPECT_EQ(Drawing(bitmap), (std::vector<std::string>{".......", ".......", "......."}));
}
