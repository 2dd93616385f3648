// Turns a frame into the terminal output that shows it: each cell a half
// block, the upper one in the upper pixel's colour over the lower's, or the
// lower one the other way round, whichever keeps more of the colours the
// cell before set; a space where both pixels are alike. Only cells whose
// colours differ from what the terminal already shows are written, the
// cursor jumps over the others, and a colour is named only where the cell
// before did not already set it. Over a link the colours' names are most
// of a frame's bytes (a changed cell names one or both), so the first 16
// indexed colours go by their own short SGR codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front_ends/terminal/colour_codes.h"
#include "front_ends/terminal/layout.h"
#include "machine/front_end.h"

namespace front_ends::terminal {

class CellEncoder {
 public:
  explicit CellEncoder(ColourDepth depth) : depth_(depth) {}

  // Places the picture; the terminal is taken to show none of it yet.
  void set_layout(const Layout& layout);
  // The terminal was cleared: every cell is written at the next frame.
  void forget_screen();
  // Appends what turns the terminal's picture into this frame's; nothing
  // when no cell changed. Ends with the colours reset, so text written after
  // it shows plainly. With the redefined palette a changed DAC is a new
  // palette, and the terminal recolours the cells already shown.
  void encode(const machine::FrameView& view, std::string& out);

  [[nodiscard]] const Layout& layout() const { return layout_; }

  // The half block, U+2580, in UTF-8.
  static constexpr char upper_half_block[] = "\xE2\x96\x80";
  // The lower half block, U+2584.
  static constexpr char lower_half_block[] = "\xE2\x96\x84";

 private:
  struct Code {
    char text[20];
    std::uint8_t length;
  };
  // Whether the DAC changed since the colours were last named.
  bool prepare_colours(const machine::FrameView& view);
  // With the redefined palette: the DAC's distinct colours, the most used
  // in this frame first, as the indexed colours 0, 1, ..., so the colours
  // named most take the fewest digits.
  void rank_palette(const machine::FrameView& view);
  char* move_cursor(int row, int column, char* p);

  // The most one cell can take: a jump, both colours and the half block.
  static constexpr std::size_t max_cell_bytes = 64;

  ColourDepth depth_;
  Layout layout_{};
  // Per picture column, the frame column; per picture row, the frame
  // offsets of the rows shown in its upper and lower half.
  std::vector<int> frame_column_;
  std::vector<int> upper_row_offset_;
  std::vector<int> lower_row_offset_;
  // What the terminal shows in each picture cell, as colour keys.
  std::vector<std::uint32_t> shown_upper_;
  std::vector<std::uint32_t> shown_lower_;

  // The DAC the colour names were made for, and per DAC entry its colour
  // key (24-bit RGB or a palette entry) and SGR parameters.
  machine::Dac named_dac_{};
  bool colours_named_ = false;
  std::uint32_t key_[machine::dac_entries] = {};
  Code foreground_[machine::dac_entries] = {};
  Code background_[machine::dac_entries] = {};
  // The indexed colours as redefined, and per DAC entry its index there.
  std::vector<Rgb> redefined_;
  std::uint8_t redefined_index_[machine::dac_entries] = {};

  std::vector<char> scratch_;
  int cursor_row_ = -1;
  int cursor_column_ = -1;
};

// The exact number of bytes a frame of the given layout takes when every
// cell is written; for comparing a frame's changed-cell output with.
std::size_t full_redraw_bytes(ColourDepth depth, const Layout& layout,
                              const machine::FrameView& view);

}  // namespace front_ends::terminal
