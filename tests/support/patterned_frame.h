// A frame and a DAC for checking where pixels go: neighbouring frame pixels
// always differ, and so does every DAC entry's colour. A shift gives
// another of each.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/front_end.h"

namespace testing_support {

inline std::vector<std::uint8_t> patterned_frame(int shift = 0) {
  std::vector<std::uint8_t> frame(machine::frame_bytes);
  for (int y = 0; y < machine::frame_height; ++y) {
    for (int x = 0; x < machine::frame_width; ++x) {
      frame[static_cast<std::size_t>(y * machine::frame_width + x)] =
          static_cast<std::uint8_t>(x * 3 + y * 7 + shift);
    }
  }
  return frame;
}

inline machine::Dac patterned_dac(int shift) {
  machine::Dac dac{};
  for (int i = 0; i < machine::dac_entries; ++i) {
    const int v = i + shift;
    dac[static_cast<std::size_t>(i)] = machine::ColourEntry{
        static_cast<std::uint8_t>(v & 63), static_cast<std::uint8_t>((v >> 2) & 63),
        static_cast<std::uint8_t>((63 - v) & 63)};
  }
  return dac;
}

}  // namespace testing_support
