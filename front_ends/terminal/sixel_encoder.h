// The frame as sixel images of a few bands each, scaled to the picture's size in pixels by
// repeating rows and columns of the frame.
//
// A sixel image is drawn in bands six pixels high; in each band every
// colour used is one line of characters whose six bits say which of the
// band's pixels have that colour, with runs of one character shortened to
// "!count". The colour registers are set from the DAC in percentages, the
// nearest a sixel terminal takes: every 8-bit level comes back within
// 2 of the DAC's. Where the terminal shares its registers between images
// they are set once, and again only when the DAC changes; elsewhere each
// image brings them along.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "front_ends/terminal/pixel_layout.h"
#include "machine/front_end.h"

namespace front_ends::terminal {

// A 6-bit intensity as the nearest percentage, 0 to 100.
constexpr int sixel_percentage(std::uint8_t six_bit) {
  return (six_bit * 200 + 63) / 126;
}

class SixelEncoder {
 public:
  SixelEncoder();

  void set_layout(const PixelLayout& layout);
  // Whether colour registers set in one image stay for the next.
  void set_registers_shared(bool shared) {
    registers_shared_ = shared;
    registers_set_ = false;
  }
  // The registers are to be set again with the next image.
  void forget_registers() { registers_set_ = false; }
  // Appends the image of this frame, at the picture's top-left cell.
  void encode(const machine::FrameView& view, std::string& out);
  // The bytes of colour registers the last image brought.
  [[nodiscard]] std::size_t last_register_bytes() const { return last_register_bytes_; }

 private:
  // How many images a frame is drawn in, at most.
  static constexpr int images_a_frame = 4;

  void append_image(const machine::FrameView& view, int image_top, int image_bottom, int top_cell,
                    std::string& out);
  void append_registers(const machine::Dac& dac, std::string& out);

  PixelLayout layout_{};
  bool registers_shared_ = false;
  bool registers_set_ = false;
  std::size_t last_register_bytes_ = 0;
  machine::Dac registers_dac_{};
  // Per picture row, the frame row it shows; per frame column, how many
  // picture columns show it (0 where the picture is narrower than 320).
  std::vector<int> frame_row_;
  std::array<int, machine::frame_width> column_repeat_{};
  // Per colour, its six-bit pattern at each frame column of the band being
  // encoded, and the first and last column where it has any.
  std::vector<std::uint8_t> pattern_;
  std::array<int, machine::dac_entries> first_column_{};
  std::array<int, machine::dac_entries> last_column_{};
  std::vector<std::uint8_t> used_;
  std::vector<char> scratch_;
};

}  // namespace front_ends::terminal
