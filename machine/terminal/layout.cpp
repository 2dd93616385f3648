/*
 * Finds the largest centred 4:3 picture a terminal can hold, and maps the picture's cells back to
 * frame pixels by their centres.
 */
#include "machine/terminal/layout.h"

#include <algorithm>

#include "machine/front_end.h"

namespace machine::terminal {

Layout layout_for_terminal(int terminal_columns, int terminal_rows) {
  Layout layout{};
  layout.terminal_columns = terminal_columns;
  layout.terminal_rows = terminal_rows;
  // The widest 4:3 picture whose height, 3/8 of its width rounded to the
  // nearest row, fits.
  const int by_height = (8 * std::min(terminal_rows, max_picture_rows) + 3) / 3;
  // With 24 rows to fill, by_height is (192 + 3) / 3 = 65: 65 columns give 199 / 8 = 24 rows,
  // while 66 would give 25.
  const int columns = std::min({terminal_columns, max_picture_columns, by_height});
  const int rows = std::min(terminal_rows, (3 * columns + 4) / 8);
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
  return (2 * column + 1) * frame_width / (2 * layout.columns);
}

// half_row counts two to a cell row, hence the 4; layout.rows must not be zero.
int frame_row_of(const Layout& layout, int half_row) {
  return (2 * half_row + 1) * frame_height / (4 * layout.rows);
}

}  // namespace machine::terminal
