// The three ways a frame reaches the terminal, each behind the same
// interface, reached once per frame through a std::variant (no virtual
// call: the frame is the hot path):
//
// - layout: set_terminal_size() lays the full-size picture out from the
//   terminal's cells and pixels; place_at(level) says where a picture of
//   that detail level goes and show_at(level) shows the next frames so;
// - encode: encode() appends a frame's bytes to the reused output buffer,
//   false when the mode skips it; frame_bytes_at_levels() estimates what a
//   frame would take at each level, for following the link;
// - write: what goes around the frames: enter_text() once the mode is
//   chosen, restore_text() at every end, cut_point() where the end may cut
//   a frame off, and whether frames are wrapped in a synchronized update.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "front_ends/terminal/cell_encoder.h"
#include "front_ends/terminal/detail_choice.h"
#include "front_ends/terminal/kitty_graphics.h"
#include "front_ends/terminal/layout.h"
#include "front_ends/terminal/picture_mode.h"
#include "front_ends/terminal/pixel_layout.h"
#include "front_ends/terminal/sixel_encoder.h"
#include "front_ends/terminal/terminal_queries.h"
#include "machine/front_end.h"

namespace front_ends::terminal {

// Where a picture goes on the terminal: the cells it covers, and its size
// in its mode's own units (cells for cells, pixels for images).
struct PicturePlace {
  bool fits = false;
  int left = 0;
  int top = 0;
  int columns = 0;
  int rows = 0;
  int width = 0;
  int height = 0;
};

// Coloured half-block cells, in 24-bit colour or indexed colours.
class CellPicture {
 public:
  static constexpr bool follows_link = true;
  static constexpr bool synchronizes_frames = true;

  CellPicture(PictureMode mode, const TerminalReport& report);

  [[nodiscard]] const std::string& enter_text() const { return enter_text_; }
  [[nodiscard]] const std::string& restore_text() const { return restore_text_; }
  void set_terminal_size(int columns, int rows, CellSize cell);
  [[nodiscard]] PicturePlace place_at(int level) const;
  void show_at(int level);
  bool encode(const machine::FrameView& view, std::string& out);
  // A cell ends where the next one's escape begins.
  [[nodiscard]] std::size_t cut_point(std::string_view owed) const;
  [[nodiscard]] std::array<std::size_t, detail_levels> frame_bytes_at_levels(
      std::size_t frame_bytes, int level) const;

 private:
  [[nodiscard]] Layout layout_at(int level) const;

  PictureMode mode_;
  std::string enter_text_;
  std::string restore_text_;
  std::unique_ptr<CellEncoder> cells_;
  // The stock-colour cells shown below full size where the chosen cells
  // are in 24-bit colour.
  std::unique_ptr<CellEncoder> stock_cells_;
  CellEncoder* shown_ = nullptr;
  Layout full_{};
  CellSize cell_{8, 16};
};

// Sixel images, each frame in horizontal bands.
class SixelPicture {
 public:
  static constexpr bool follows_link = true;
  static constexpr bool synchronizes_frames = true;

  explicit SixelPicture(const TerminalReport& report);

  [[nodiscard]] const std::string& enter_text() const { return enter_text_; }
  [[nodiscard]] const std::string& restore_text() const { return restore_text_; }
  void set_terminal_size(int columns, int rows, CellSize cell);
  [[nodiscard]] PicturePlace place_at(int level) const;
  void show_at(int level);
  bool encode(const machine::FrameView& view, std::string& out);
  // A band ends with its graphics new line '-', the image with its string
  // terminator.
  [[nodiscard]] std::size_t cut_point(std::string_view owed) const;
  [[nodiscard]] std::array<std::size_t, detail_levels> frame_bytes_at_levels(
      std::size_t frame_bytes, int level) const;

 private:
  [[nodiscard]] PixelLayout layout_at(int level) const;

  std::string enter_text_;
  std::string restore_text_;
  SixelEncoder sixel_;
  PixelLayout full_{};
  CellSize cell_{8, 16};
};

// kitty graphics, in shared memory or as PNG: already small on the way, so
// always at full size.
class KittyPicture {
 public:
  static constexpr bool follows_link = false;
  static constexpr bool synchronizes_frames = false;

  explicit KittyPicture(PictureMode mode);

  [[nodiscard]] const std::string& enter_text() const { return enter_text_; }
  [[nodiscard]] const std::string& restore_text() const { return restore_text_; }
  void set_terminal_size(int columns, int rows, CellSize cell);
  [[nodiscard]] PicturePlace place_at(int level) const;
  void show_at(int level);
  bool encode(const machine::FrameView& view, std::string& out) { return kitty_.encode(view, out); }
  // A frame, a chunk or two, goes whole.
  [[nodiscard]] std::size_t cut_point(std::string_view owed) const { return owed.size(); }
  [[nodiscard]] std::array<std::size_t, detail_levels> frame_bytes_at_levels(
      std::size_t frame_bytes, int level) const;

  [[nodiscard]] KittyEncoder& encoder() { return kitty_; }
  [[nodiscard]] const KittyEncoder& encoder() const { return kitty_; }

 private:
  std::string enter_text_;
  std::string restore_text_;
  KittyEncoder kitty_;
  PixelLayout full_{};
};

using ModePicture = std::variant<CellPicture, SixelPicture, KittyPicture>;

}  // namespace front_ends::terminal
