#include "front_ends/terminal/pixel_layout.h"

#include <algorithm>
#include <cstdlib>

#include "picture/picture_shape.h"

namespace front_ends::terminal {
namespace {

constexpr CellSize fallback_cell{8, 16};

// How far w:h is from 4:3, as a fraction of 4:3, in units of 1/1,000,000.
long aspect_error(long width, long height) {
  return std::labs(3 * width - 4 * height) * 1'000'000 / (4 * height);
}

PixelLayout base(int columns, int rows, CellSize cell) {
  PixelLayout layout{};
  layout.terminal_columns = columns;
  layout.terminal_rows = rows;
  layout.cell = cell;
  return layout;
}

// Whether a screen holds `columns` x `rows` cells of this size.
bool fits_a_screen(int columns, int rows, CellSize cell) {
  return cell.width_px > 0 && cell.height_px > 0 &&
         static_cast<long>(cell.width_px) * columns <= max_screen_px &&
         static_cast<long>(cell.height_px) * rows <= max_screen_px;
}

}  // namespace

CellSize cell_size_from(int columns, int rows, CellSize answered, int window_width_px,
                        int window_height_px, int kernel_width_px, int kernel_height_px) {
  if (columns <= 0 || rows <= 0) {
    return fallback_cell;
  }
  const CellSize from_kernel{kernel_width_px / columns, kernel_height_px / rows};
  const CellSize from_window{window_width_px / columns, window_height_px / rows};
  for (const CellSize cell : {from_kernel, answered, from_window}) {
    if (fits_a_screen(columns, rows, cell)) {
      return cell;
    }
  }
  return fallback_cell;
}

PixelLayout layout_in_whole_cells(int columns, int rows, CellSize cell) {
  PixelLayout layout = base(columns, rows, cell);
  if (columns <= 0 || rows <= 0 || cell.width_px <= 0 || cell.height_px <= 0) {
    return layout;
  }
  // For each height in rows, the width in columns nearest 4:3; of those
  // that fit, the largest within 1% of 4:3, else the nearest to 4:3.
  constexpr long tolerance = 10'000;
  long best_area = -1;
  long best_error = 0;
  // However many cells the terminal says it has, the picture is no larger
  // than a screen.
  const int most_columns = std::min(columns, max_screen_px / cell.width_px);
  for (int r = std::min(rows, max_screen_px / cell.height_px); r >= 1; --r) {
    const long height = static_cast<long>(r) * cell.height_px;
    const int c = static_cast<int>((4 * height + 3L * cell.width_px / 2) / (3L * cell.width_px));
    if (c < 1 || c > most_columns) {
      continue;
    }
    const long width = static_cast<long>(c) * cell.width_px;
    const long error = aspect_error(width, height);
    const long area = width * height;
    const bool better = best_area < 0 ||
                        (error <= tolerance && (best_error > tolerance || area > best_area)) ||
                        (error > tolerance && best_error > tolerance && error < best_error);
    if (better) {
      best_area = area;
      best_error = error;
      layout.columns = c;
      layout.rows = r;
    }
  }
  if (best_area < 0) {
    return layout;
  }
  layout.width_px = layout.columns * cell.width_px;
  layout.height_px = layout.rows * cell.height_px;
  layout.left = (columns - layout.columns) / 2;
  layout.top = (rows - layout.rows) / 2;
  layout.fits =
      layout.width_px >= min_picture_width_px && layout.height_px >= min_picture_height_px;
  return layout;
}

PixelLayout layout_in_pixels(int columns, int rows, CellSize cell) {
  PixelLayout layout = base(columns, rows, cell);
  if (columns <= 0 || rows <= 1 || cell.width_px <= 0 || cell.height_px <= 0) {
    return layout;
  }
  // However many cells the terminal says it has, the picture is no larger
  // than a screen.
  const int room_width =
      static_cast<int>(std::min<long>(static_cast<long>(columns) * cell.width_px, max_screen_px));
  const int room_height =
      static_cast<int>(std::min<long>(static_cast<long>(rows - 1) * cell.height_px, max_screen_px));
  const picture::PixelRect picture = picture::picture_rect({room_width, room_height});
  const int width = picture.width;
  const int height = picture.height;
  layout.width_px = width;
  layout.height_px = height;
  layout.columns = (width + cell.width_px - 1) / cell.width_px;
  layout.rows = (height + cell.height_px - 1) / cell.height_px;
  layout.left = (columns - layout.columns) / 2;
  layout.top = (rows - 1 - layout.rows) / 2;
  layout.fits = width >= min_picture_width_px && height >= min_picture_height_px;
  return layout;
}

}  // namespace front_ends::terminal
