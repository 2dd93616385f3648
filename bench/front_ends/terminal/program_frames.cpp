/*
 * Runs the program once under a recorder that keeps frames 1 to 701, then hands each caller a
 * reference to the same static list of them.
 */
#include "program_frames.h"

#include <utility>

#include "animation/animation.h"
#include "host/host_process.h"
#include "machine/system.h"

namespace bench_support {

const std::vector<front_ends::recorder::RecordedFrame>& program_frames() {
  static const std::vector<front_ends::recorder::RecordedFrame> frames = [] {
    front_ends::recorder::Recorder recorder;
    for (int n = 1; n <= frames_in_10_seconds; ++n) {
      recorder.frames_to_keep.insert(n);
    }
    // Keyed to the last frame kept, 701, not an earlier one.
    recorder.key_script[frames_in_10_seconds] = {0x01};
    host::ProcessConsole console;
    machine::start_up(
        recorder, machine::Program{animation::clear_program_variables, animation::run_animation},
        console);
    std::vector<front_ends::recorder::RecordedFrame> list;
    // The recorder ends with this lambda, so its frames are moved out.
    for (auto& [n, frame] : recorder.kept_frames) {
      list.push_back(std::move(frame));
    }
    return list;
  }();
  return frames;
}

}  // namespace bench_support
