#include <cstring>

#include "animation/animation.h"
#include "machine/display.h"

namespace animation {

std::int16_t y;
std::int16_t x;
std::int16_t row_sum;
std::int32_t pixel_offset;

namespace {

constexpr std::int16_t rows = 200;
constexpr std::int16_t columns = 320;

// Only the low 8 bits of each sum are stored, so a sum of bytes that wraps
// at 256 stores the same byte as the 16-bit sum. Row y of the frame is
//   column[x] + diagonal[x] + row_sum   with column = table + P1,
//                                            diagonal = table + y,
// which the compiler turns into whole vectors of pixels per instruction.
__attribute__((always_inline)) inline void compose_rows(std::uint8_t* __restrict frame,
                                                        const std::uint8_t* __restrict table) {
  const std::uint8_t* column = table + P1;
  std::int16_t last_row_sum = 0;
  for (int row = 0; row < rows; ++row) {
    last_row_sum = static_cast<std::int16_t>(wave_table[row + P2] + wave_table[P3 + row]);
    const auto row_term = static_cast<std::uint8_t>(last_row_sum);
    const std::uint8_t* diagonal = table + row;
    std::uint8_t* out = frame + row * columns;
    for (int col = 0; col < columns; ++col) {
      out[col] = static_cast<std::uint8_t>(column[col] + diagonal[col] + row_term);
    }
  }
  // The composer's variables as the pixel-by-pixel walk leaves them.
  y = rows;
  x = columns;
  row_sum = last_row_sum;
  pixel_offset = rows * columns;
}

// The table's bytes, copied once per frame: 641 bytes against 64,000 stores.
__attribute__((always_inline)) inline void compose_from_byte_table() {
  std::uint8_t table[wave_table_entries];
  for (int i = 0; i < wave_table_entries; ++i) {
    table[i] = static_cast<std::uint8_t>(wave_table[i]);
  }
  // Each frame starts at offset 0 and ends at 63,999, inside any segment.
  compose_rows(machine::store_segment_base(), table);
}

using Composer = void (*)();

Composer fastest_composer() {
#if defined(__x86_64__)
  // Chosen during static initialisation, which may run before the
  // processor's features have been read.
  __builtin_cpu_init();
  if (composer::avx2_available()) {
    return composer::avx2;
  }
#endif
  return composer::portable;
}

const Composer selected_composer = fastest_composer();

}  // namespace

namespace composer {

void reference() {
  pixel_offset = 0;
  for (y = 0; y < rows; ++y) {
    row_sum = static_cast<std::int16_t>(wave_table[y + P2] + wave_table[P3 + y]);
    for (x = 0; x < columns; ++x) {
      const int pixel_value = wave_table[x + P1] + wave_table[y + x] + row_sum;
      machine::store_byte(static_cast<std::uint16_t>(pixel_offset),
                          static_cast<unsigned>(pixel_value));
      ++pixel_offset;
    }
  }
}

void portable() {
  compose_from_byte_table();
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void avx2() {
  compose_from_byte_table();
}

bool avx2_available() {
  return __builtin_cpu_supports("avx2") != 0;
}
#endif

}  // namespace composer

void compose_frame() {
  selected_composer();
}

}  // namespace animation
