// The picture on the terminal in the mode chosen for it: the one encoder
// the front-end hands each frame to, and what the mode changed in the
// terminal that every end must give back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "machine/front_end.h"
#include "machine/terminal/cell_encoder.h"
#include "machine/terminal/kitty_graphics.h"
#include "machine/terminal/picture_mode.h"
#include "machine/terminal/pixel_layout.h"
#include "machine/terminal/sixel_encoder.h"

namespace machine::terminal {

class TerminalPicture {
 public:
  TerminalPicture(PictureMode mode, const TerminalReport& report);

  [[nodiscard]] PictureMode mode() const { return mode_; }

  // What readies the terminal for the mode, written once after the
  // queries (and again after a stop).
  [[nodiscard]] const std::string& enter_text() const { return enter_text_; }
  // What gives back everything the mode changed, written at every end,
  // from a signal handler too: it does not depend on what was drawn.
  [[nodiscard]] const std::string& restore_text() const { return restore_text_; }
  // The files of shared-memory objects the terminal has not taken yet,
  // for removing at every end; encode() hands them to TerminalRestore
  // whenever they change.
  [[nodiscard]] std::vector<std::string> leftover_files() const;
  void remove_leftovers();

  // Lays the picture out on a terminal of this size; the terminal is taken
  // to be cleared.
  void set_terminal_size(int columns, int rows, CellSize cell);
  [[nodiscard]] bool fits() const { return fits_; }
  // The cells the picture covers.
  [[nodiscard]] int left() const { return left_; }
  [[nodiscard]] int top() const { return top_; }
  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] int rows() const { return rows_; }

  // Appends what shows this frame; false, with nothing appended, when the
  // terminal is still busy with frames before and this one is skipped.
  bool encode(const FrameView& view, std::string& out);

 private:
  PictureMode mode_;
  std::string enter_text_;
  std::string restore_text_;
  std::unique_ptr<CellEncoder> cells_;
  std::unique_ptr<KittyEncoder> kitty_;
  std::unique_ptr<SixelEncoder> sixel_;
  bool fits_ = false;
  int left_ = 0;
  int top_ = 0;
  int columns_ = 0;
  int rows_ = 0;
};

}  // namespace machine::terminal
