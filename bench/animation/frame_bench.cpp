// The cost of one frame against the floor that its 64,000 stores alone cost.
#include <benchmark/benchmark.h>

#include <cstring>

#include "animation/animation.h"
#include "machine/display.h"
#include "machine/numeric.h"

namespace {

// Sets up by hand, without machine::start_up, what the composers need, so that the benchmark loops
// can call them directly.
void prepare_frame_memory() {
  animation::clear_program_variables();
  machine::reset_display_adapter();
  machine::establish_numeric_environment();
  animation::build_wave_table();
  // Only the table's build runs in the program's numeric environment; the timed loops run in the
  // restored one.
  machine::restore_numeric_environment();
  machine::select_store_segment(machine::video_segment);
}

template <void (*Compose)()>
void compose_with_phases_advancing(benchmark::State& state) {
  prepare_frame_memory();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    // Moves the phases on before each frame, so that successive iterations don't repeat one
    // picture; its own cost is timed too.
    animation::advance_phases();
    Compose();
    // Makes the compiler treat the stores as seen, or it could drop them as dead.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * machine::frame_bytes);
}

void BM_ComposeFrame(benchmark::State& state) {
  compose_with_phases_advancing<animation::compose_frame>(state);
}
BENCHMARK(BM_ComposeFrame);

void BM_ComposeFrameReference(benchmark::State& state) {
  compose_with_phases_advancing<animation::composer::reference>(state);
}
BENCHMARK(BM_ComposeFrameReference);

void BM_ComposeFramePortable(benchmark::State& state) {
  compose_with_phases_advancing<animation::composer::portable>(state);
}
BENCHMARK(BM_ComposeFramePortable);

void BM_FillFrameMemory(benchmark::State& state) {
  prepare_frame_memory();
  int value = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    // The byte changes with each pass and wraps within 0 to 255: the 255th pass writes 255, the
    // 256th writes 0.
    std::memset(machine::store_segment_base(), ++value & 0xFF, machine::frame_bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * machine::frame_bytes);
}
BENCHMARK(BM_FillFrameMemory);

}  // namespace
