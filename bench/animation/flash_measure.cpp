// Measures how the program's pictures flash over a whole cycle of the
// animation, at the full pace and calm (flash_meter.h gives the
// definitions), and prints the table the README shows.
// Usage: kestra1-flash-measure [FRAMES [STEP]]
//   FRAMES: how many, from the first (default: one cycle and a second);
//   STEP: the pixels between the places fields are tried at (default 4; 1
//   tries every place, in several minutes).
//
// The frames are the program's own, read through the recorder. A cycle is
// 17,120 frames; the second after it is measured too, so the windows that
// run from the cycle's end into its start are counted. Keeping every frame
// at once would take a gigabyte, so the program is run again for each
// stretch of frames, and only that stretch kept.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "animation/animation.h"
#include "bench/animation/flash_meter.h"
#include "front_ends/recorder/recorder.h"
#include "host/host_process.h"
#include "machine/system.h"

namespace {

constexpr int cycle_frames = 17'120;
constexpr int stretch = 1'000;

}  // namespace

int main(int argc, char** argv) {
  const int full_window = bench_flash::frames_per_second_window(1);
  const int calm_window = bench_flash::frames_per_second_window(2);
  const int frames = argc > 1 ? std::atoi(argv[1]) : cycle_frames + full_window - 1;
  const int step = argc > 2 ? std::atoi(argv[2]) : 4;
  if (frames < 2 || step < 1) {
    std::fprintf(stderr, "kestra1-flash-measure: FRAMES must be 2 or more, STEP 1 or more\n");
    return 2;
  }
  // 341 x 256 of 1024 x 768, WCAG's field at a typical distance, then
  // fields for a screen half as large again and twice as large.
  bench_flash::FlashMeter meter({{107, 67}, {80, 50}, {53, 33}}, {full_window, calm_window}, step);
  front_ends::recorder::RecordedFrame first;
  bool cycle_checked = false;
  bool cycle_repeats = false;
  for (int from = 1; from <= frames; from += stretch) {
    const int to = std::min(frames, from + stretch - 1);
    front_ends::recorder::Recorder recorder;
    for (int n = from; n <= to; ++n) {
      recorder.frames_to_keep.insert(n);
    }
    recorder.key_script[to] = {0x01};  // Esc
    host::ProcessConsole console;
    machine::start_up(
        recorder, machine::Program{animation::clear_program_variables, animation::run_animation},
        console);
    for (auto& [n, frame] : recorder.kept_frames) {
      meter.add_frame(frame.frame_memory.data(), frame.dac);
      if (n == 1) {
        first = frame;
      } else if (n == cycle_frames + 1) {
        cycle_checked = true;
        cycle_repeats = frame.frame_memory == first.frame_memory && frame.dac == first.dac;
      }
    }
    std::fprintf(stderr, "\rkestra1-flash-measure: %d of %d frames", to, frames);
  }
  std::fprintf(stderr, "\n");
  std::printf("%d frames measured; frame %d %s\n", frames, cycle_frames + 1,
              !cycle_checked  ? "not reached"
              : cycle_repeats ? "is frame 1 again (a whole cycle)"
                              : "is NOT frame 1: the cycle is not 17,120 frames");
  std::printf(
      "One second: %d frames at the full pace (70.086/s), %d calm (35.043/s); fields "
      "tried every %d pixels\n\n",
      full_window, calm_window, step);
  std::fputs(bench_flash::table({"full", "calm"}, meter.figures()).c_str(), stdout);
  return 0;
}
