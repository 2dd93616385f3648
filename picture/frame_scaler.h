// Frame memory to 32-bit host pixels, through the DAC, at any size.
//
// Once per frame the 256 DAC entries are expanded to host pixels, so a DAC
// change recolours every pixel already shown. The picture is scaled to the
// nearest pixel, each target pixel taking the frame pixel nearest its
// centre: crisp, but at a size that is not a whole multiple some rows and
// columns come out a pixel larger than others. Or it is scaled the "sharp"
// way: first enlarged by a whole multiple, each frame pixel
// repeated (whole_magnification), then interpolated the rest of the way,
// a few percent up or down. Every frame pixel so comes out the same size on
// screen, where repeating alone would make some rows and columns a pixel
// larger than others; only the target pixels on a frame pixel's edge mix
// two colours, and the centre of every frame pixel shows its own colour
// exactly. Whole multiples, and pictures under twice the frame's size,
// are repeats only. The maps from target to frame pixels are built when
// the geometry changes, never per frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "machine/front_end.h"
#include "picture/picture_geometry.h"

namespace picture {

// Where the 8-bit red, green and blue go in a host pixel, and the bits that
// are always set (an opaque alpha).
struct PixelLayout {
  int red_shift = 16;
  int green_shift = 8;
  int blue_shift = 0;
  std::uint32_t fixed_bits = 0;
};

// The frame pixel a target row or column shows, and how much of the next
// one is mixed in, in 256ths: 0 for none.
struct ScaleStep {
  std::uint16_t source = 0;
  std::uint16_t next_weight = 0;
  friend bool operator==(const ScaleStep&, const ScaleStep&) = default;
};

inline constexpr int scale_weight_one = 256;

// The program's processor time is up to 1.26 times as much sharp as to
// the nearest pixel (bench/picture/frame_scaler_bench.cpp for the scaling
// alone).
enum class Scaling { nearest, sharp };

// The steps for target_pixels rows or columns showing source_pixels.
std::vector<ScaleStep> scale_steps(int target_pixels, int source_pixels, Scaling scaling);

class FrameScaler {
 public:
  // The picture's size in target pixels.
  void set_size(PixelSize picture, Scaling scaling = Scaling::nearest);
  // Only the part `shown` of a picture of that size, in its own pixels (a
  // picture that overhangs its output): each target pixel shows what the
  // same pixel of the whole picture would. The part lies within the picture.
  void set_size(PixelSize picture, const PixelRect& shown, Scaling scaling = Scaling::nearest);
  // The size drawn: the picture's, or its part's.
  [[nodiscard]] PixelSize size() const { return size_; }

  void expand_palette(const machine::Dac& dac, const PixelLayout& layout);
  [[nodiscard]] std::uint32_t colour(int index) const { return colours_[index]; }

  // Writes size().height rows of size().width pixels at target, rows pitch
  // bytes apart.
  void draw(const std::uint8_t* frame_memory, std::uint8_t* target, int pitch_bytes);

 private:
  // Frame row source_row scaled across into out.
  void scale_row(const std::uint8_t* frame_memory, int source_row, std::uint32_t* out) const;

  PixelSize size_;
  std::vector<ScaleStep> columns_;
  std::vector<ScaleStep> rows_;
  std::vector<std::uint16_t> column_source_;  // columns_' sources alone, for the tight loop
  std::vector<std::uint16_t> mixed_columns_;  // the columns whose next_weight is not 0
  // Per frame row, the first target row that shows it alone, or -1: where
  // a mixed row ahead of it scales it to, so that it is scaled once.
  std::vector<int> first_whole_row_;
  // For a frame row no target row shows alone, and the one below it.
  std::array<std::vector<std::uint32_t>, 2> spare_rows_;
  std::array<std::uint32_t, machine::dac_entries> colours_{};
};

}  // namespace picture
