// Where a picture made of pixels goes on a terminal whose cells have a
// known size in pixels.
//
// An image of the kitty graphics protocol fills whole cells, scaled by the
// terminal: the picture is the largest block of whole cells that is 4:3 in
// pixels, as near as whole cells come. A sixel image is drawn pixel for
// pixel from the top-left corner of a cell: the picture is the largest 4:3
// size in pixels that fits above the last row, so that drawing it never
// scrolls the screen.
#pragma once

namespace front_ends::terminal {

struct CellSize {
  int width_px;
  int height_px;
  friend bool operator==(const CellSize&, const CellSize&) = default;
};

// The largest a screen is taken to be, in pixels each way: above any
// display made (16K is 15360 x 8640), and small enough that no size of a
// picture in it overflows. A terminal that reports more is wrong or hostile.
inline constexpr int max_screen_px = 16384;

// What a cell measures, from what the terminal told: the kernel's window
// size in pixels over the cells (the current one, after a resize or a
// font change too), else the terminal's answer to the cell-size question
// at start, else the window size it answered over the cells; else 8 x 16.
// A size whose cells would not fit on a screen is passed over.
CellSize cell_size_from(int columns, int rows, CellSize answered, int window_width_px,
                        int window_height_px, int kernel_width_px, int kernel_height_px);

struct PixelLayout {
  bool fits;  // false: too small for the smallest picture
  int terminal_columns;
  int terminal_rows;
  CellSize cell;
  // The cells the picture covers, counted from 0.
  int left;
  int top;
  int columns;
  int rows;
  // The picture's size in pixels.
  int width_px;
  int height_px;
  friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// The smallest picture either way: a tenth of the frame's pixels.
inline constexpr int min_picture_width_px = 32;
inline constexpr int min_picture_height_px = 24;

PixelLayout layout_in_whole_cells(int columns, int rows, CellSize cell);
PixelLayout layout_in_pixels(int columns, int rows, CellSize cell);

}  // namespace front_ends::terminal
