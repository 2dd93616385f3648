#include "animation/animation.h"
#include "machine/numeric.h"

namespace animation {

std::int16_t wave_table[wave_table_entries];
std::int16_t setup_counter;

namespace {
// The nearest binary64 to 6.28318530716, a little short of 2 pi: the table
// is built from this constant, not from pi.
constexpr double angle_constant = 6.28318530716;
constexpr double samples_per_period = 320;
constexpr double scale_and_offset = 32;
}  // namespace

void build_wave_table() {
  using namespace machine;
  for (setup_counter = 0; setup_counter < wave_table_entries; ++setup_counter) {
    real value = int16_to_real(setup_counter);
    value = real_multiply(value, angle_constant);
    value = real_divide(value, samples_per_period);
    value = machine::cos(value);
    value = real_multiply(value, scale_and_offset);
    value = real_add(value, scale_and_offset);
    wave_table[setup_counter] = real_to_int16(value);
  }
}

}  // namespace animation
