// The picture on the terminal in the mode chosen for it: the one encoder
// the front-end hands each frame to, and what the mode changed in the
// terminal that every end must give back. What differs between the modes
// is in picture_modes.h; this is what they share (the synchronized update
// around a frame, the detail level, the leftovers of shared memory).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front_ends/terminal/detail_choice.h"
#include "front_ends/terminal/kitty_graphics.h"
#include "front_ends/terminal/picture_mode.h"
#include "front_ends/terminal/picture_modes.h"
#include "front_ends/terminal/pixel_layout.h"
#include "machine/front_end.h"

namespace front_ends::terminal {

class TerminalPicture {
 public:
  TerminalPicture(PictureMode mode, const TerminalReport& report);

  [[nodiscard]] PictureMode mode() const { return mode_; }

  // What readies the terminal for the mode, written once after the
  // queries (and again after a stop).
  [[nodiscard]] const std::string& enter_text() const;
  // What gives back everything the mode changed, written at every end,
  // from a signal handler too: it does not depend on what was drawn.
  [[nodiscard]] const std::string& restore_text() const { return restore_text_; }
  // The files of shared-memory objects the terminal has not taken yet,
  // for removing at every end; encode() hands them to TerminalRestore
  // whenever they change.
  [[nodiscard]] std::vector<std::string> leftover_files() const;
  void remove_leftovers();
  // Keeps the object the shared-memory question offered among the
  // leftovers while the terminal may still read it (null lets it go,
  // removing it if the terminal has not).
  void hold_question_object(std::unique_ptr<SharedMemoryObject> object);
  [[nodiscard]] bool holds_question_object() const { return question_object_ != nullptr; }
  // Hands the object over, for a picture of another mode to take.
  [[nodiscard]] std::unique_ptr<SharedMemoryObject> release_question_object();
  [[nodiscard]] bool is_kitty() const { return std::holds_alternative<KittyPicture>(picture_); }

  // Lays the picture out on a terminal of this size; the terminal is taken
  // to be cleared.
  void set_terminal_size(int columns, int rows, CellSize cell);
  [[nodiscard]] bool fits() const { return place_.fits; }
  // The cells the picture covers.
  [[nodiscard]] int left() const { return place_.left; }
  [[nodiscard]] int top() const { return place_.top; }
  [[nodiscard]] int columns() const { return place_.columns; }
  [[nodiscard]] int rows() const { return place_.rows; }

  // Appends what shows this frame; false, with nothing appended, when the
  // terminal is still busy with frames before and this one is skipped.
  // Where the terminal has synchronized output a cell or sixel frame comes
  // whole between its begin and end, so none is seen half drawn.
  bool encode(const machine::FrameView& view, std::string& out);

  // How much of `owed`, the rest of a frame, still goes out when the
  // program ends: up to the end of the cell or the sixel band it has begun
  // (the end's text cancels the sequence left open); a kitty frame, a chunk
  // or two, goes whole.
  [[nodiscard]] std::size_t cut_point(std::string_view owed) const;

  // The terminal answered late, after the choice, that it can read this
  // machine's shared memory: PNG frames give way to it. Returns whether the
  // picture changed.
  bool take_late_shared_memory_answer();

  // Whether the picture's size follows the link (cells and sixel; a kitty
  // picture is already small on the way).
  [[nodiscard]] bool follows_link() const {
    return std::visit([](const auto& picture) { return picture.follows_link; }, picture_);
  }
  [[nodiscard]] int detail_level() const { return detail_level_; }
  // Shows the picture at this level from the next frame on; the terminal is
  // taken to be cleared.
  void set_detail_level(int level);
  // What a frame would take at each level, from `frame_bytes`, what the
  // last one took at the current level: for cells in proportion to the
  // cells and to the colour codes' length, for sixel the registers as they
  // were and the rest in proportion to the height; 0 where a level cannot
  // be shown.
  [[nodiscard]] std::array<std::size_t, detail_levels> frame_bytes_at_levels(
      std::size_t frame_bytes) const;
  // The picture's size at the current level: in cells, or in pixels for
  // sixel.
  [[nodiscard]] int picture_width() const { return place_.width; }
  [[nodiscard]] int picture_height() const { return place_.height; }

 private:
  void apply_layout();

  PictureMode mode_;
  bool synchronized_ = false;
  std::string restore_text_;
  ModePicture picture_;
  int detail_level_ = 0;
  PicturePlace place_{};
  std::unique_ptr<SharedMemoryObject> question_object_;
};

}  // namespace front_ends::terminal
