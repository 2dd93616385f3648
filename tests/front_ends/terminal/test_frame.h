// Frames for the encoders' tests: frame memory and a DAC as the adapter
// holds them.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "machine/front_end.h"

namespace front_ends::terminal::testing_support {

struct Frame {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(machine::frame_bytes, 0);
  machine::Dac dac = machine::default_palette();
  [[nodiscard]] machine::FrameView view() const { return machine::FrameView{memory.data(), &dac}; }
};

// A frame whose every pixel differs from its neighbours.
inline Frame patterned_frame(int seed) {
  Frame f;
  for (int i = 0; i < machine::frame_bytes; ++i) {
    f.memory[i] =
        static_cast<std::uint8_t>((i * 7 + (i / machine::frame_width) * 13 + seed) & 0xFF);
  }
  return f;
}

}  // namespace front_ends::terminal::testing_support
