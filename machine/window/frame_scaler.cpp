/*
 * Turns palette-indexed frame memory into 32-bit pixels by table lookup alone. Two maps give the
 * source column and row of a target pixel, and a third table gives its colour, so the pixel loop
 * does no arithmetic on positions. Both set_size and expand_palette must have run before draw,
 * which only reads what they left.
 */
#include "machine/window/frame_scaler.h"

#include <cstring>

namespace machine::window {

namespace {

// The source pixel whose span holds the centre of target pixel i of n.
std::vector<std::uint16_t> nearest_map(int target_pixels, int source_pixels) {
  std::vector<std::uint16_t> map(static_cast<std::size_t>(target_pixels));
  for (int i = 0; i < target_pixels; ++i) {
    // Working in halves of a pixel keeps the centre a whole number. Showing 320 pixels on 480,
    // targets 0 to 3 give 320, 960, 1600 and 2240 over 960: sources 0, 1, 1, 2. The last centre
    // stays below the source's end, so no index runs past it.
    const long centre_times_two_n = static_cast<long>(2 * i + 1) * source_pixels;
    map[static_cast<std::size_t>(i)] =
        static_cast<std::uint16_t>(centre_times_two_n / (2L * target_pixels));
  }
  return map;
}

}  // namespace

void FrameScaler::set_size(PixelSize picture) {
  size_ = picture;
  source_column_ = nearest_map(picture.width, frame_width);
  source_row_ = nearest_map(picture.height, frame_height);
}

void FrameScaler::expand_palette(const Dac& dac, const PixelLayout& layout) {
  for (int i = 0; i < dac_entries; ++i) {
    const DisplayColour c = display_colour(dac[static_cast<std::size_t>(i)]);
    // Widened to unsigned first, so a channel placed at bit 24 cannot overflow an int.
    colours_[static_cast<std::size_t>(i)] =
        layout.fixed_bits | static_cast<std::uint32_t>(c.red) << layout.red_shift |
        static_cast<std::uint32_t>(c.green) << layout.green_shift |
        static_cast<std::uint32_t>(c.blue) << layout.blue_shift;
  }
}

void FrameScaler::draw(const std::uint8_t* frame_memory, std::uint8_t* target,
                       int pitch_bytes) const {
  const std::uint32_t* colours = colours_.data();
  const std::uint16_t* columns = source_column_.data();
  const std::uint16_t* rows = source_row_.data();
  const int width = size_.width;
  const auto row_bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
  const std::uint8_t* previous_row = nullptr;
  // No source row is -1, so the first row is drawn, never copied.
  int previous_source_row = -1;
  for (int j = 0; j < size_.height; ++j) {
    std::uint8_t* row = target + static_cast<std::ptrdiff_t>(j) * pitch_bytes;
    const int source_row = rows[j];
    if (source_row == previous_source_row) {
      // Rows that show the same frame row are copies of the first of them.
      std::memcpy(row, previous_row, row_bytes);
      continue;
    }
    const std::uint8_t* source =
        frame_memory + static_cast<std::ptrdiff_t>(source_row) * frame_width;
    auto* out = reinterpret_cast<std::uint32_t*>(row);
    for (int i = 0; i < width; ++i) {
      out[i] = colours[source[columns[i]]];
    }
    previous_row = row;
    previous_source_row = source_row;
  }
}

}  // namespace machine::window
