/*
 * Builds the escape sequences that bring the terminal's picture up to date with a frame. A layout
 * has to be set first: it fills the sampling tables and empties the record of what the terminal
 * shows. Each encode then renews the colour names if the DAC changed, compares the cells' colour
 * keys with that record and writes the cells that differ. The record and the cursor position last
 * from call to call, so the output must reach the terminal whole and in order.
 */
#include "front_ends/terminal/cell_encoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "front_ends/terminal/decimal.h"

namespace front_ends::terminal {
namespace {

// Keys are 24-bit RGB or a palette entry, so none reaches this value: against it a cell counts as
// changed and a colour as not yet set.
constexpr std::uint32_t unknown_colour = 0xFFFFFFFF;

enum class Glyph { upper_half, lower_half, space };

}  // namespace

// Cell row r covers picture rows 2r and 2r + 1. Their offsets are already multiplied by the frame
// width, so encode only adds them to the frame pointer. The screen is forgotten last because its
// size comes from the layout just stored.
void CellEncoder::set_layout(const Layout& layout) {
  layout_ = layout;
  frame_column_.assign(static_cast<std::size_t>(layout.columns), 0);
  upper_row_offset_.assign(static_cast<std::size_t>(layout.rows), 0);
  lower_row_offset_.assign(static_cast<std::size_t>(layout.rows), 0);
  for (int c = 0; c < layout.columns; ++c) {
    frame_column_[c] = frame_column_of(layout, c);
  }
  for (int r = 0; r < layout.rows; ++r) {
    upper_row_offset_[r] = frame_row_of(layout, 2 * r) * machine::frame_width;
    lower_row_offset_[r] = frame_row_of(layout, 2 * r + 1) * machine::frame_width;
  }
  forget_screen();
}

void CellEncoder::forget_screen() {
  const auto cells = static_cast<std::size_t>(layout_.columns) * layout_.rows;
  shown_upper_.assign(cells, unknown_colour);
  shown_lower_.assign(cells, unknown_colour);
  cursor_row_ = -1;
  cursor_column_ = -1;
  // A cleared or given-back terminal may have its own palette again.
  colours_named_ = false;
}

// Counts the pixels of each DAC entry and folds entries of equal colour into the lowest one. If
// entries 3 and 7 are equal, with 10 and 5 pixels, uses[3] becomes 15 and uses[7] -1, and both get
// one index. Colours without pixels keep 0, so they are still defined.
void CellEncoder::rank_palette(const machine::FrameView& view) {
  std::array<long, machine::dac_entries> uses{};
  for (int i = 0; i < machine::frame_bytes; ++i) {
    ++uses[view.frame_memory[i]];
  }
  // Entries of the same colour are one indexed colour.
  std::array<int, machine::dac_entries> first_of_colour{};
  for (int i = 0; i < machine::dac_entries; ++i) {
    first_of_colour[i] = i;
    for (int j = 0; j < i; ++j) {
      if ((*view.dac)[j] == (*view.dac)[i]) {
        first_of_colour[i] = first_of_colour[j];
        uses[first_of_colour[j]] += uses[i];
        uses[i] = -1;
        break;
      }
    }
  }
  std::array<int, machine::dac_entries> order{};
  for (int i = 0; i < machine::dac_entries; ++i) {
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return uses[a] > uses[b]; });
  redefined_.clear();
  for (const int entry : order) {
    if (uses[entry] < 0) {
      break;  // the rest repeat a colour already defined
    }
    redefined_index_[entry] = static_cast<std::uint8_t>(redefined_.size());
    redefined_.push_back(machine::display_colour((*view.dac)[entry]));
  }
  for (int i = 0; i < machine::dac_entries; ++i) {
    redefined_index_[i] = redefined_index_[first_of_colour[i]];
  }
}

// Keys and texts are rebuilt only for a changed DAC, so the palette's order stays as ranked even
// if later frames use the colours in other proportions.
bool CellEncoder::prepare_colours(const machine::FrameView& view) {
  const machine::Dac& dac = *view.dac;
  if (colours_named_ && dac == named_dac_) {
    return false;
  }
  named_dac_ = dac;
  colours_named_ = true;
  if (depth_ == ColourDepth::redefined_palette) {
    rank_palette(view);
  }
  for (int i = 0; i < machine::dac_entries; ++i) {
    const Rgb rgb = display_colour(dac[i]);
    int length = 0;
    int background_length = -1;
    if (depth_ == ColourDepth::true_colour) {
      key_[i] = static_cast<std::uint32_t>(rgb.red << 16 | rgb.green << 8 | rgb.blue);
      length = std::snprintf(foreground_[i].text, sizeof foreground_[i].text, "38;2;%d;%d;%d",
                             rgb.red, rgb.green, rgb.blue);
      std::snprintf(background_[i].text, sizeof background_[i].text, "48;2;%d;%d;%d", rgb.red,
                    rgb.green, rgb.blue);
    } else {
      const int entry =
          depth_ == ColourDepth::redefined_palette ? redefined_index_[i] : nearest_palette_256(rgb);
      key_[i] = static_cast<std::uint32_t>(entry);
      // Only the redefined palette gets here, as nearest_palette_256 returns 16 or more. Entry 8
      // gives 82 + 8 = 90 and 92 + 8 = 100: the background can be a digit longer, so its length is
      // kept apart.
      if (entry < 16) {
        // The 16 first indexed colours have SGR codes of their own, a
        // third as long: 30-37 and 90-97, 40-47 and 100-107.
        length = std::snprintf(foreground_[i].text, sizeof foreground_[i].text, "%d",
                               entry < 8 ? 30 + entry : 82 + entry);
        background_length = std::snprintf(background_[i].text, sizeof background_[i].text, "%d",
                                          entry < 8 ? 40 + entry : 92 + entry);
      } else {
        length = std::snprintf(foreground_[i].text, sizeof foreground_[i].text, "38;5;%d", entry);
        std::snprintf(background_[i].text, sizeof background_[i].text, "48;5;%d", entry);
      }
    }
    foreground_[i].length = static_cast<std::uint8_t>(length);
    background_[i].length =
        static_cast<std::uint8_t>(background_length >= 0 ? background_length : length);
  }
  return true;
}

// Within a row it steps right by the gap, whose number is left out when it is 1, the default:
// column 10 to 13 is ESC [ 3 C. Otherwise it jumps to an absolute place, counted from 1. The
// caller advances cursor_column_ for what it prints.
char* CellEncoder::move_cursor(int row, int column, char* p) {
  if (row == cursor_row_ && column == cursor_column_) {
    return p;
  }
  *p++ = '\x1b';
  *p++ = '[';
  if (row == cursor_row_ && column > cursor_column_) {
    const int gap = column - cursor_column_;
    if (gap > 1) {
      p = put_decimal(p, gap);
    }
    *p++ = 'C';
  } else {
    p = put_decimal(p, row + 1);
    *p++ = ';';
    p = put_decimal(p, column + 1);
    *p++ = 'H';
  }
  cursor_row_ = row;
  cursor_column_ = column;
  return p;
}

void CellEncoder::encode(const machine::FrameView& view, std::string& out) {
  if (!layout_.fits) {
    return;
  }
  // prepare_colours stands first in the condition so that it runs at every depth. The definition
  // goes out before the cells that use its indexes. Recorded keys stay true across it, being
  // indexes and not colours.
  if (prepare_colours(view) && depth_ == ColourDepth::redefined_palette) {
    append_palette_definition(redefined_, out);
  }
  const std::uint8_t* frame = view.frame_memory;
  // Written through a pointer into room enough for the worst case: a jump
  // and both colours before every cell.
  const std::size_t cells = shown_upper_.size();
  scratch_.resize(cells * max_cell_bytes + 16);
  char* const begin = scratch_.data();
  char* p = begin;
  // Each output that writes cells ends with a reset, so no colour carries over from the last
  // frame.
  std::uint32_t foreground = unknown_colour;
  std::uint32_t background = unknown_colour;
  const int columns = layout_.columns;
  for (int r = 0; r < layout_.rows; ++r) {
    const std::uint8_t* upper_row = frame + upper_row_offset_[r];
    const std::uint8_t* lower_row = frame + lower_row_offset_[r];
    std::uint32_t* shown_upper = shown_upper_.data() + static_cast<std::size_t>(r) * columns;
    std::uint32_t* shown_lower = shown_lower_.data() + static_cast<std::size_t>(r) * columns;
    const int* frame_column = frame_column_.data();
    for (int c = 0; c < columns; ++c) {
      const std::uint8_t upper_index = upper_row[frame_column[c]];
      const std::uint8_t lower_index = lower_row[frame_column[c]];
      const std::uint32_t upper = key_[upper_index];
      const std::uint32_t lower = key_[lower_index];
      if (upper == shown_upper[c] && lower == shown_lower[c]) {
        continue;
      }
      shown_upper[c] = upper;
      shown_lower[c] = lower;
      p = move_cursor(layout_.top + r, layout_.left + c, p);
      // Two pixels alike are a space in the background colour, which names
      // one colour at most and takes a byte; else the half block, upper or
      // lower, that names fewer colours anew.
      const auto cost = [&](std::uint32_t want, std::uint32_t has, const Code& code) {
        // The extra byte is for the separator or the final m. With 24-bit red as foreground and
        // blue as background, a cell of blue over red costs 13 + 13 = 26 as an upper half and 0 as
        // a lower half.
        return want == has ? 0 : code.length + 1;
      };
      const int upper_cost = cost(upper, foreground, foreground_[upper_index]) +
                             cost(lower, background, background_[lower_index]);
      const int lower_cost = cost(lower, foreground, foreground_[lower_index]) +
                             cost(upper, background, background_[upper_index]);
      const Glyph glyph = upper == lower            ? Glyph::space
                          : lower_cost < upper_cost ? Glyph::lower_half
                                                    : Glyph::upper_half;
      const std::uint8_t foreground_index = glyph == Glyph::lower_half ? lower_index : upper_index;
      const std::uint8_t background_index = glyph == Glyph::lower_half ? upper_index : lower_index;
      const std::uint32_t new_foreground = glyph == Glyph::lower_half ? lower : upper;
      const std::uint32_t new_background = glyph == Glyph::lower_half ? upper : lower;
      // A space shows no foreground, so the one set earlier stays in force for later cells.
      const bool name_foreground = glyph != Glyph::space && new_foreground != foreground;
      const bool name_background = new_background != background;
      if (name_foreground || name_background) {
        *p++ = '\x1b';
        *p++ = '[';
        if (name_foreground) {
          // Copies the whole array, but p moves on by the text's length alone, so what follows
          // overwrites the rest. max_cell_bytes has to leave room for these spare bytes.
          std::copy_n(foreground_[foreground_index].text, sizeof foreground_[foreground_index].text,
                      p);
          p += foreground_[foreground_index].length;
          foreground = new_foreground;
          if (name_background) {
            *p++ = ';';
          }
        }
        if (name_background) {
          std::copy_n(background_[background_index].text, sizeof background_[background_index].text,
                      p);
          p += background_[background_index].length;
          background = new_background;
        }
        *p++ = 'm';
      }
      if (glyph == Glyph::space) {
        *p++ = ' ';
      } else {
        std::copy_n(glyph == Glyph::upper_half ? upper_half_block : lower_half_block, 3, p);
        p += 3;
      }
      // Past the last column the terminal holds the cursor there until the
      // next character; where it is then is not worth guessing.
      ++cursor_column_;
      // With 80 terminal columns, writing column 79 brings this to 80; row -1 matches no cell, so
      // the next move is an absolute jump.
      if (cursor_column_ >= layout_.terminal_columns) {
        cursor_row_ = -1;
      }
    }
  }
  if (p != begin) {
    std::copy_n("\x1b[0m", 4, p);
    p += 4;
    out.append(begin, static_cast<std::size_t>(p - begin));
  }
}

// A fresh encoder knows no cell, so a single encode writes them all and no encoder in use is
// disturbed. A palette definition is counted where the depth has one; a layout that does not fit
// gives 0.
std::size_t full_redraw_bytes(ColourDepth depth, const Layout& layout,
                              const machine::FrameView& view) {
  CellEncoder encoder(depth);
  encoder.set_layout(layout);
  std::string out;
  encoder.encode(view, out);
  return out.size();
}

}  // namespace front_ends::terminal
