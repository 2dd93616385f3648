// The animation: a cosine wave table, four colour ramps, and a frame loop
// that sums four table entries per pixel under three drifting phases.
//
// Every variable here is program-wide, in fixed storage, zero at start and
// alive for the whole run, as the program keeps them; the routines take no
// arguments and return nothing.
#pragma once

#include <cstdint>

namespace animation {

inline constexpr int wave_table_entries = 641;

// Two periods of the cosine at 320 samples a period, scaled to 0..64.
extern std::int16_t wave_table[wave_table_entries];
// The set-up counter, shared by the wave table and the palette ramps.
extern std::int16_t setup_counter;
// The phase counters: column, first row and second row phase.
extern std::int16_t P1;
extern std::int16_t P2;
extern std::int16_t P3;
// The composer's row, column, row term and running frame-memory offset.
extern std::int16_t y;
extern std::int16_t x;
extern std::int16_t row_sum;
extern std::int32_t pixel_offset;

void clear_program_variables();

void run_animation();
void advance_phases();
void build_wave_table();
void compose_frame();
void load_palette_ramps();

// Ways of composing a frame that all store the same 64,000 bytes. The
// reference walks pixel by pixel through store_byte exactly as the frame is
// defined; the others form each row's sums in 8-bit lanes from a byte copy of
// the table. compose_frame uses the fastest this processor has.
namespace composer {
void reference();
void portable();
#if defined(__x86_64__)
void avx2();
bool avx2_available();
#endif
}  // namespace composer

}  // namespace animation
