// One output's picture in a buffer of 32-bit host pixels, placed as the
// user chose (picture::place_picture: the largest centred 4:3 rectangle of
// the buffer by default), black around it.
//
// The black is written once into each new buffer; a frame then writes only
// the picture, one nearest-pixel pass through the scaler's row and column
// maps, which are made when the size changes and never per frame.
#pragma once

#include <cstdint>

#include "machine/front_end.h"
#include "picture/frame_scaler.h"
#include "picture/picture_geometry.h"

namespace front_ends::layer_shell {

using picture::PixelRect;
using picture::PixelSize;

// Pixels as wl_shm's XRGB8888 holds them: blue in the low byte.
inline constexpr picture::PixelLayout xrgb8888_layout{16, 8, 0, 0xFF000000U};
inline constexpr int bytes_per_pixel = 4;

// What an output's surface is drawn in: a buffer of so many pixels, said to
// be of a whole scale, or shown at the surface's size through a viewport.
struct BufferPlan {
  PixelSize buffer;
  int buffer_scale = 1;
  bool viewport = false;
  friend bool operator==(const BufferPlan&, const BufferPlan&) = default;
};

// What the compositor has said of an output whose whole area the surface
// covers.
struct OutputScale {
  PixelSize surface;          // as configured, in surface coordinates
  int whole_scale = 1;        // wl_output's scale
  PixelSize mode;             // the current mode, as the output shows it; 0 x 0 unknown
  int fractional_120ths = 0;  // wp_fractional_scale_v1's preferred scale; 0 for none
  bool viewporter = false;    // wp_viewporter offered
};

// The buffer with the output's own pixels, never more: a whole scale where
// the surface times it is the mode; else, through a viewport, the
// fractional scale the compositor prefers or, where it says only a whole
// scale (rounded up from a fractional one), the mode's own size.
BufferPlan buffer_plan(const OutputScale& output);

class OutputCanvas {
 public:
  void set_size(PixelSize buffer, picture::Placement placement = picture::Placement::fit);
  [[nodiscard]] PixelSize size() const { return size_; }
  // The part of the buffer the picture covers (all of it, filled).
  [[nodiscard]] PixelRect picture() const { return picture_; }

  // The whole buffer black, rows pitch_bytes apart.
  void clear(std::uint8_t* pixels, int pitch_bytes) const;
  // The frame, through its DAC, into the picture's rectangle.
  void draw(const machine::FrameView& view, std::uint8_t* pixels, int pitch_bytes);

 private:
  PixelSize size_;
  PixelRect picture_;
  picture::FrameScaler scaler_;
};

}  // namespace front_ends::layer_shell
