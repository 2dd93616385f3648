/*
 * Sets up the tables and the display once, then loops: each pass moves the phases on, composes,
 * refreshes and polls for Esc, and end_program is the only way out.
 */
#include "animation/animation.h"
#include "machine/display.h"
#include "machine/system.h"

namespace animation {

std::int16_t P1;
std::int16_t P2;
std::int16_t P3;

namespace {
// Phases below 320 keep x + P1 at 638 at most, inside the 641-entry table.
constexpr std::int16_t phase_wrap = 320;
constexpr std::uint8_t esc_make_code = 0x01;

void advance(std::int16_t& phase, std::int16_t step) {
  phase = static_cast<std::int16_t>(phase + step);
  // Back to 0, not down by 320: P1 goes 318, 0, 3.
  if (phase >= phase_wrap) {
    phase = 0;
  }
}
}  // namespace

void advance_phases() {
  advance(P1, 3);
  advance(P2, 2);
  advance(P3, 4);
}

void run_animation() {
  build_wave_table();
  machine::set_display_mode(machine::mode_13h_request);
  // After the mode set, whose entry 255 the ramps leave alone.
  load_palette_ramps();
  machine::select_store_segment(machine::video_segment);
  for (;;) {
    advance_phases();
    compose_frame();
    machine::refresh_display();
    if (machine::read_keyboard_port() == esc_make_code) {
      machine::end_program();
    }
  }
}

void clear_program_variables() {
  for (auto& entry : wave_table) {
    entry = 0;
  }
  setup_counter = 0;
  P1 = P2 = P3 = 0;
  y = x = row_sum = 0;
  pixel_offset = 0;
}

}  // namespace animation
