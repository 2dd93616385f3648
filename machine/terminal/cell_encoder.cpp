/*
 * Turns a frame into terminal output where each character cell shows two pixels, the upper as the
 * foreground of a half block and the lower as its background. Only cells whose colours differ from
 * those last written are sent. set_layout comes before encode, since it fills the sampling tables
 * and sizes the record of shown colours. That record and the cursor position carry over between
 * frames, so they hold only while the terminal shows exactly what was encoded; otherwise
 * forget_screen makes the next frame a full one.
 */
#include "machine/terminal/cell_encoder.h"

#include <cstdio>
#include <cstring>

namespace machine::terminal {
namespace {

// Lies above any 24-bit RGB or palette index used as a key, so a cell holding it compares as
// changed.
constexpr std::uint32_t unknown_colour = 0xFFFFFFFF;

void append_number(std::string& out, int value) {
  char digits[12];
  int n = 0;
  // Digits come out lowest first and are reversed below; testing at the end lets 0 still print one
  // digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    out.push_back(digits[--n]);
  }
}

}  // namespace

void CellEncoder::set_layout(const Layout& layout) {
  layout_ = layout;
  frame_column_.assign(static_cast<std::size_t>(layout.columns), 0);
  upper_row_offset_.assign(static_cast<std::size_t>(layout.rows), 0);
  lower_row_offset_.assign(static_cast<std::size_t>(layout.rows), 0);
  for (int c = 0; c < layout.columns; ++c) {
    frame_column_[c] = frame_column_of(layout, c);
  }
  for (int r = 0; r < layout.rows; ++r) {
    // Cell row 3 samples the frame rows for half rows 6 and 7, stored as memory offsets.
    upper_row_offset_[r] = frame_row_of(layout, 2 * r) * frame_width;
    lower_row_offset_[r] = frame_row_of(layout, 2 * r + 1) * frame_width;
  }
  forget_screen();
}

void CellEncoder::forget_screen() {
  const auto cells = static_cast<std::size_t>(layout_.columns) * layout_.rows;
  shown_upper_.assign(cells, unknown_colour);
  shown_lower_.assign(cells, unknown_colour);
  // No real position matches -1, so the next move is sent as an absolute one.
  cursor_row_ = -1;
  cursor_column_ = -1;
}

void CellEncoder::prepare_colours(const Dac& dac) {
  if (colours_named_ && dac == named_dac_) {
    return;
  }
  named_dac_ = dac;
  colours_named_ = true;
  // Keys stand for the colour as sent, not the DAC index: two entries with one colour share a key,
  // and swapping them in a frame sends nothing.
  for (int i = 0; i < dac_entries; ++i) {
    const Rgb rgb = rgb_of(dac[i]);
    int length = 0;
    if (depth_ == ColourDepth::true_colour) {
      key_[i] = static_cast<std::uint32_t>(rgb.red << 16 | rgb.green << 8 | rgb.blue);
      length = std::snprintf(foreground_[i].text, sizeof foreground_[i].text, "38;2;%d;%d;%d",
                             rgb.red, rgb.green, rgb.blue);
      std::snprintf(background_[i].text, sizeof background_[i].text, "48;2;%d;%d;%d", rgb.red,
                    rgb.green, rgb.blue);
    } else {
      const int entry = nearest_palette_256(rgb);
      key_[i] = static_cast<std::uint32_t>(entry);
      length = std::snprintf(foreground_[i].text, sizeof foreground_[i].text, "38;5;%d", entry);
      std::snprintf(background_[i].text, sizeof background_[i].text, "48;5;%d", entry);
    }
    // The two texts differ only in 38 against 48, so one length serves both.
    foreground_[i].length = static_cast<std::uint8_t>(length);
    background_[i].length = static_cast<std::uint8_t>(length);
  }
}

void CellEncoder::move_cursor(int row, int column, std::string& out) {
  if (row == cursor_row_ && column == cursor_column_) {
    return;
  }
  out.append("\x1b[");
  if (row == cursor_row_ && column > cursor_column_) {
    // From column 10 to 14 this sends ESC [ 4 C; a gap of one omits the number, which defaults to
    // 1.
    const int gap = column - cursor_column_;
    if (gap > 1) {
      append_number(out, gap);
    }
    out.push_back('C');
  } else {
    // Terminal positions count from one, so row 0, column 0 becomes 1;1.
    append_number(out, row + 1);
    out.push_back(';');
    append_number(out, column + 1);
    out.push_back('H');
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

void CellEncoder::encode(const FrameView& view, std::string& out) {
  if (!layout_.fits) {
    return;
  }
  prepare_colours(*view.dac);
  const std::uint8_t* frame = view.frame_memory;
  const std::size_t start = out.size();
  // The previous output ended with a colour reset, so the first changed cell must name both
  // colours.
  std::uint32_t foreground = unknown_colour;
  std::uint32_t background = unknown_colour;
  for (int r = 0; r < layout_.rows; ++r) {
    const std::uint8_t* upper_row = frame + upper_row_offset_[r];
    const std::uint8_t* lower_row = frame + lower_row_offset_[r];
    std::uint32_t* shown_upper =
        shown_upper_.data() + static_cast<std::size_t>(r) * layout_.columns;
    std::uint32_t* shown_lower =
        shown_lower_.data() + static_cast<std::size_t>(r) * layout_.columns;
    for (int c = 0; c < layout_.columns; ++c) {
      const std::uint8_t upper_index = upper_row[frame_column_[c]];
      const std::uint8_t lower_index = lower_row[frame_column_[c]];
      const std::uint32_t upper = key_[upper_index];
      const std::uint32_t lower = key_[lower_index];
      if (upper == shown_upper[c] && lower == shown_lower[c]) {
        continue;
      }
      shown_upper[c] = upper;
      shown_lower[c] = lower;
      move_cursor(layout_.top + r, layout_.left + c, out);
      const bool new_foreground = upper != foreground;
      const bool new_background = lower != background;
      if (new_foreground || new_background) {
        out.append("\x1b[");
        if (new_foreground) {
          out.append(foreground_[upper_index].text, foreground_[upper_index].length);
          if (new_background) {
            out.push_back(';');
          }
        }
        if (new_background) {
          out.append(background_[lower_index].text, background_[lower_index].length);
        }
        out.push_back('m');
        foreground = upper;
        background = lower;
      }
      out.append(upper_half_block, sizeof upper_half_block - 1);
      // Past the last column the terminal holds the cursor there until the
      // next character; where it is then is not worth guessing.
      ++cursor_column_;
      if (cursor_column_ >= layout_.terminal_columns) {
        cursor_row_ = -1;
      }
    }
  }
  // An unchanged frame adds nothing, not even the reset.
  if (out.size() != start) {
    out.append("\x1b[0m");
  }
}

// A fresh encoder knows no shown colours, so every cell is written; a layout that does not fit
// gives 0.
std::size_t full_redraw_bytes(ColourDepth depth, const Layout& layout, const FrameView& view) {
  CellEncoder encoder(depth);
  encoder.set_layout(layout);
  std::string out;
  encoder.encode(view, out);
  return out.size();
}

}  // namespace machine::terminal
