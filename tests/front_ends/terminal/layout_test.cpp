#include "front_ends/terminal/layout.h"

#include <gtest/gtest.h>

#include <set>

#include "machine/front_end.h"

namespace front_ends::terminal {
namespace {

struct LayoutCase {
  int terminal_columns;
  int terminal_rows;
  bool fits;
  int columns;
  int rows;
  int left;
  int top;
};

const LayoutCase layout_cases[] = {
    {160, 60, true, 160, 60, 0, 0},  // exactly 4:3
    {80, 24, true, 65, 24, 7, 0},    // rows limit the width
    {80, 50, true, 80, 30, 0, 10},   // columns limit the height
    {200, 50, true, 134, 50, 33, 0},    {320, 120, true, 320, 120, 0, 0},  // every pixel shown
    {400, 150, true, 320, 120, 40, 15},                                    // no larger than that
    {16, 6, true, 16, 6, 0, 0},                                            // the smallest picture
    {17, 7, true, 17, 6, 0, 0},         {15, 6, false, 0, 0, 0, 0},
    {16, 5, false, 0, 0, 0, 0},         {1, 1, false, 0, 0, 0, 0},
};

TEST(Layout, PlacesThePictureForTheTableSizes) {
  for (const LayoutCase& c : layout_cases) {
    const Layout layout = layout_for_terminal(c.terminal_columns, c.terminal_rows);
    SCOPED_TRACE(std::to_string(c.terminal_columns) + " x " + std::to_string(c.terminal_rows));
    EXPECT_EQ(layout.fits, c.fits);
    if (c.fits) {
      EXPECT_EQ(layout.columns, c.columns);
      EXPECT_EQ(layout.rows, c.rows);
      EXPECT_EQ(layout.left, c.left);
      EXPECT_EQ(layout.top, c.top);
    }
  }
}

TEST(Layout, IsTheLargest4By3PictureThatFitsCentred) {
  for (int w = 16; w <= 340; w += 3) {
    for (int h = 6; h <= 130; h += 2) {
      const Layout layout = layout_for_terminal(w, h);
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      ASSERT_TRUE(layout.fits);
      // Inside the terminal, centred to within a cell.
      EXPECT_LE(layout.left + layout.columns, w);
      EXPECT_LE(layout.top + layout.rows, h);
      EXPECT_LE(std::abs((w - layout.columns) - 2 * layout.left), 1);
      EXPECT_LE(std::abs((h - layout.rows) - 2 * layout.top), 1);
      // 4:3 with a cell twice as tall as wide: rows within half a row of
      // 3/8 of the columns.
      EXPECT_LE(std::abs(8 * layout.rows - 3 * layout.columns), 4);
      // One column more would no longer fit at that shape.
      const int wider = layout.columns + 1;
      const bool wider_fits =
          wider <= w && wider <= max_picture_columns && (3 * wider + 4) / 8 <= h;
      EXPECT_FALSE(wider_fits);
    }
  }
}

TEST(Layout, SamplesEveryPixelAtFullSize) {
  const Layout full = layout_for_terminal(320, 120);
  std::set<int> columns;
  std::set<int> rows;
  for (int c = 0; c < full.columns; ++c) {
    columns.insert(frame_column_of(full, c));
  }
  for (int h = 0; h < 2 * full.rows; ++h) {
    rows.insert(frame_row_of(full, h));
  }
  EXPECT_EQ(columns.size(), static_cast<std::size_t>(machine::frame_width));
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(machine::frame_height));
  EXPECT_EQ(*rows.rbegin(), machine::frame_height - 1);
}

TEST(Layout, SamplesTheCentreOfEachCellHalf) {
  const Layout half = layout_for_terminal(160, 60);
  // Two frame columns per cell, 200 rows over 120 half-cells.
  EXPECT_EQ(frame_column_of(half, 0), 1);
  EXPECT_EQ(frame_column_of(half, 159), 319);
  EXPECT_EQ(frame_row_of(half, 0), 0);
  EXPECT_EQ(frame_row_of(half, 1), 2);
  EXPECT_EQ(frame_row_of(half, 2), 4);
  EXPECT_EQ(frame_row_of(half, 3), 5);
  EXPECT_EQ(frame_row_of(half, 119), 199);
}

}  // namespace
}  // namespace front_ends::terminal

namespace front_ends::terminal {
namespace {

struct CellShapeCase {
  int columns;
  int rows;
  int cell_width;
  int cell_height;
  int picture_columns;
  int picture_rows;
};

// With the cells' real size the picture is 4:3 in pixels: xterm's 6 x 13
// and kitty's 8 x 17 cells are no 1 x 2.
TEST(Layout, KeepsThePicture43InTheCellsRealProportions) {
  for (const CellShapeCase& c :
       {CellShapeCase{160, 60, 6, 13, 160, 55}, CellShapeCase{160, 40, 6, 13, 116, 40},
        CellShapeCase{100, 35, 8, 17, 100, 35}, CellShapeCase{160, 60, 8, 16, 160, 60}}) {
    const Layout l = layout_for_terminal(c.columns, c.rows, c.cell_width, c.cell_height);
    ASSERT_TRUE(l.fits);
    EXPECT_EQ(l.columns, c.picture_columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(l.rows, c.picture_rows) << c.columns << "x" << c.rows;
    const double aspect = static_cast<double>(l.columns * c.cell_width) / (l.rows * c.cell_height);
    EXPECT_NEAR(aspect, 4.0 / 3.0, 4.0 / 3.0 * 0.02);
  }
}

}  // namespace
}  // namespace front_ends::terminal
