// What kestra1-capture's command line asks for, read and checked before a
// file is touched or a frame is made.
//
// --help and --version are answered where they come, unless an unknown
// option or a second value comes first. Every option that takes a value
// takes it as --name VALUE or --name=VALUE, once. A command line that cannot
// be run is refused with one line saying why, its control bytes escaped so
// that it stays one line and cannot drive the terminal. What the file system
// says of the outputs (a missing folder, two names of one file) is the
// capture's own check, when it prepares them.
#pragma once

#include <optional>
#include <string>

#include "capture/capture.h"
#include "capture/frame_list.h"

namespace app {

enum class CaptureAction { run, show_help, show_version, refuse };

struct CaptureCommandLine {
  CaptureAction action = CaptureAction::refuse;
  std::string refusal;  // for CaptureAction::refuse: why, one printable line
  // For CaptureAction::run:
  std::optional<capture::FrameList> frames;
  capture::CaptureOutputs outputs;
  int jobs = 1;
};

// The most encoding threads asked for that are taken.
inline constexpr int most_capture_jobs = 1024;

// available_cores is the number of jobs when --jobs is not given.
CaptureCommandLine read_capture_command_line(int argc, const char* const* argv,
                                             int available_cores);

}  // namespace app
