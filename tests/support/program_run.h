// Runs the program, or a stand-in entry, on the test recorder and collects
// what it wrote to standard output.
#pragma once

#include <string>

#include "front_ends/recorder/recorder.h"
#include "machine/system.h"

namespace test_support {

struct ProgramRun {
  int exit_code = -1;
  std::string standard_output;
};

// The run-time error report as the program writes it, a regular expression
// for any address.
inline const std::string run_time_error_report_pattern =
    "\r\nIllegal function call in module KESTRA1  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";

// Runs entry with the machine's console kept in memory.
ProgramRun run_with_output(front_ends::recorder::Recorder& recorder,
                           const machine::Program& program);
// The real program: clear_program_variables and run_animation.
ProgramRun run_animation_on(front_ends::recorder::Recorder& recorder);

// Frame n's pixel (x, y) in the recorder's kept frames.
inline int pixel(const front_ends::recorder::RecordedFrame& frame, int x, int y) {
  return frame.frame_memory.at(static_cast<std::size_t>(y * machine::frame_width + x));
}

}  // namespace test_support
