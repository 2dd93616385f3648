// Where the picture goes on a terminal of a given size, and which pixels of
// the 320 x 200 frame each cell shows.
//
// A cell shows two pixels, one above the other. The picture keeps the 4:3
// shape a VGA monitor gave mode 13h, in the cells' real proportions where
// the terminal tells their size in pixels: c columns of cells w pixels wide
// by about 3cw/4h rows of cells h pixels high, 3c/8 rows where cells are
// twice as tall as wide. It grows with the terminal up to 320 columns by
// 120 rows, the size at which every pixel of the frame is shown at least
// once.
#pragma once

#include <array>
#include <cstdint>

namespace front_ends::terminal {

inline constexpr int min_picture_columns = 16;
inline constexpr int min_picture_rows = 6;
inline constexpr int max_picture_columns = 320;
inline constexpr int max_picture_rows = 120;

struct Layout {
  bool fits;  // false: the terminal is too small for the smallest picture
  int terminal_columns;
  int terminal_rows;
  // The picture's cells and its top-left cell, counted from 0.
  int columns;
  int rows;
  int left;
  int top;
  friend bool operator==(const Layout&, const Layout&) = default;
};

// The cell's proportions, in pixels or any unit; 1 x 2 where unknown.
Layout layout_for_terminal(int terminal_columns, int terminal_rows, int cell_width = 1,
                           int cell_height = 2);

// The frame column shown by picture column c, and the frame row shown by
// half-row h (0 is the upper half of the picture's first row): the pixel
// nearest each cell half's centre.
int frame_column_of(const Layout& layout, int column);
int frame_row_of(const Layout& layout, int half_row);

// The line shown instead of the picture when the terminal is too small.
inline constexpr char too_small_notice[] =
    "kestra1: terminal too small for the picture (needs 16 x 6)";

}  // namespace front_ends::terminal
