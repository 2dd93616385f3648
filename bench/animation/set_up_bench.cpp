// The two set-up steps, each run inside the machine as the program runs them.
#include <benchmark/benchmark.h>

#include "animation/animation.h"
#include "host/host_process.h"
#include "machine/front_end.h"
#include "machine/system.h"

namespace {

// Shows nothing and records nothing, so that only the program's work counts.
class SilentFrontEnd final : public machine::FrontEnd {
 public:
  bool open_display() override { return true; }
  bool refresh(const machine::FrameView&, machine::KeyboardController&) override { return true; }
  void close_display() override {}
};

benchmark::State* running;

template <void (*Step)()>
void run_inside_machine(benchmark::State& state) {
  running = &state;
  SilentFrontEnd front_end;
  host::ProcessConsole console;
  machine::start_up(front_end,
                    machine::Program{animation::clear_program_variables,
                                     [] {
                                       for (auto _ : *running) {
                                         Step();
                                       }
                                       machine::end_program();
                                     }},
                    console);
}

void BM_BuildWaveTable(benchmark::State& state) {
  run_inside_machine<animation::build_wave_table>(state);
}
BENCHMARK(BM_BuildWaveTable);

void BM_LoadPaletteRamps(benchmark::State& state) {
  run_inside_machine<animation::load_palette_ramps>(state);
}
BENCHMARK(BM_LoadPaletteRamps);

}  // namespace
