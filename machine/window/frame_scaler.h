// Frame memory to 32-bit host pixels, through the DAC, at any size.
//
// Once per frame the 256 DAC entries are expanded to host pixels, so a DAC
// change recolours every pixel already shown. Each target pixel then takes
// the frame pixel nearest to its centre: the picture stays crisp at every
// size, and whole multiples repeat each pixel exactly. The row and column
// maps are built when the geometry changes, never per frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/front_end.h"
#include "machine/window/picture_geometry.h"

namespace machine::window {

// Where the 8-bit red, green and blue go in a host pixel, and the bits that
// are always set (an opaque alpha).
struct PixelLayout {
  int red_shift = 16;
  int green_shift = 8;
  int blue_shift = 0;
  std::uint32_t fixed_bits = 0;
};

class FrameScaler {
 public:
  // The picture's size in target pixels.
  void set_size(PixelSize picture);
  [[nodiscard]] PixelSize size() const { return size_; }

  void expand_palette(const Dac& dac, const PixelLayout& layout);
  [[nodiscard]] std::uint32_t colour(int index) const { return colours_[index]; }

  // Writes size().height rows of size().width pixels at target, rows pitch
  // bytes apart.
  void draw(const std::uint8_t* frame_memory, std::uint8_t* target, int pitch_bytes) const;

 private:
  PixelSize size_;
  std::vector<std::uint16_t> source_column_;  // per target column
  std::vector<std::uint16_t> source_row_;     // per target row
  std::array<std::uint32_t, dac_entries> colours_{};
};

}  // namespace machine::window
