#include "animation/animation.h"
#include "machine/display.h"
#include "machine/numeric.h"

namespace animation {

namespace {

constexpr float half_divisor = 2;
constexpr float quarter_divisor = 4;
constexpr std::int16_t ramp_entries = 64;

// i / 2 and i / 4 rounded to nearest, ties to even: 0.5 -> 0, 1.5 -> 2.
std::int16_t divided(std::int16_t i, float divisor) {
  return machine::real_to_int16(machine::real_divide(machine::int16_to_real(i), divisor));
}

void write_entry(int red, int green, int blue) {
  machine::port_write(machine::dac_data_port, static_cast<std::uint8_t>(red));
  machine::port_write(machine::dac_data_port, static_cast<std::uint8_t>(green));
  machine::port_write(machine::dac_data_port, static_cast<std::uint8_t>(blue));
}

}  // namespace

void load_palette_ramps() {
  // One index write; the DAC steps on by itself after each third data write.
  machine::port_write(machine::dac_write_index_port, 0);
  for (setup_counter = 0; setup_counter < ramp_entries; ++setup_counter) {
    write_entry(setup_counter, 0, 0);
  }
  for (setup_counter = 0; setup_counter < ramp_entries; ++setup_counter) {
    write_entry(setup_counter, divided(setup_counter, half_divisor), 0);
  }
  for (setup_counter = 0; setup_counter < ramp_entries; ++setup_counter) {
    write_entry(divided(setup_counter, half_divisor), setup_counter, 0);
  }
  // 63 entries, not 64: entry 255 keeps what the mode set put there.
  for (setup_counter = 0; setup_counter < ramp_entries - 1; ++setup_counter) {
    write_entry(0, divided(setup_counter, quarter_divisor), setup_counter);
  }
}

}  // namespace animation
