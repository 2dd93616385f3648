/*
 * Sizes and centres a 4:3 picture in the terminal's cells, then maps cells of that layout back to
 * frame pixels.
 */
#include "front_ends/terminal/layout.h"

#include <algorithm>

#include "machine/front_end.h"

namespace front_ends::terminal {

Layout layout_for_terminal(int terminal_columns, int terminal_rows, int cell_width,
                           int cell_height) {
  Layout layout{};
  layout.terminal_columns = terminal_columns;
  layout.terminal_rows = terminal_rows;
  // Without a usable cell size, cells count as twice as tall as wide.
  if (cell_width <= 0 || cell_height <= 0) {
    cell_width = 1;
    cell_height = 2;
  }
  // The widest 4:3 picture whose height, 3w/4h of its width rounded to the
  // nearest row, fits.
  const long w = cell_width;
  const long h = cell_height;
  // With 24 rows of 1x2 cells this gives 195 / 3 = 65 columns.
  const long by_height = (4 * std::min(terminal_rows, max_picture_rows) * h + 3 * w) / (3 * w);
  const int columns = static_cast<int>(std::min(
      {static_cast<long>(terminal_columns), static_cast<long>(max_picture_columns), by_height}));
  // The cap matters for wide cells: 10 rows of 3x1 give 5 columns, which round to 11 rows.
  const int rows = std::min(terminal_rows, static_cast<int>((3 * columns * w + 2 * h) / (4 * h)));
  if (columns < min_picture_columns || rows < min_picture_rows) {
    return layout;
  }
  layout.fits = true;
  layout.columns = columns;
  layout.rows = rows;
  layout.left = (terminal_columns - columns) / 2;
  layout.top = (terminal_rows - rows) / 2;
  return layout;
}

int frame_column_of(const Layout& layout, int column) {
  return (2 * column + 1) * machine::frame_width / (2 * layout.columns);
}

// Samples the middle of each half row, so rows must not be 0.
int frame_row_of(const Layout& layout, int half_row) {
  return (2 * half_row + 1) * machine::frame_height / (4 * layout.rows);
}

}  // namespace front_ends::terminal
