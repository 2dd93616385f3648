// Frames for the encoders' tests: frame memory and a DAC as the adapter
// holds them.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/display.h"
#include "machine/front_end.h"

namespace machine::terminal::testing_support {

struct Frame {
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(frame_bytes, 0);
  Dac dac = default_palette();
  [[nodiscard]] FrameView view() const { return FrameView{memory.data(), &dac}; }
};

// A frame whose every pixel differs from its neighbours.
inline Frame patterned_frame(int seed) {
  Frame f;
  for (int i = 0; i < frame_bytes; ++i) {
    f.memory[i] = static_cast<std::uint8_t>((i * 7 + (i / frame_width) * 13 + seed) & 0xFF);
  }
  return f;
}

}  // namespace machine::terminal::testing_support
