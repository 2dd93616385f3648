// Frames a second of the whole program, set-up included, on the recorder.
#include <benchmark/benchmark.h>

#include "animation/animation.h"
#include "front_ends/recorder/recorder.h"
#include "host/host_process.h"
#include "machine/system.h"

namespace {

void BM_CaptureLoop(benchmark::State& state) {
  const auto frames_per_run = static_cast<int>(state.range(0));
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark's own loop
    // Built anew inside the timed loop, so constructing the recorder and the console counts
    // towards every run.
    front_ends::recorder::Recorder recorder;
    recorder.host_end_at_refresh = frames_per_run;
    host::ProcessConsole console;
    machine::start_up(
        recorder, machine::Program{animation::clear_program_variables, animation::run_animation},
        console);
    benchmark::DoNotOptimize(recorder.refreshes);
  }
  // Credits each iteration with frames_per_run frames rather than the recorder's own count, so the
  // rate holds only if runs end at that refresh: 20 iterations of 1000 give 20,000, divided by the
  // measured time.
  state.counters["frames_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * frames_per_run, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CaptureLoop)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
