// The program's own frames over 10 s, for measuring what the terminal
// displays make of them.
#pragma once

#include <vector>

#include "front_ends/recorder/recorder.h"

namespace bench_support {

inline constexpr int frames_in_10_seconds = 701;  // 10 s at 70.086 a second

// Computed once, on the first call.
const std::vector<front_ends::recorder::RecordedFrame>& program_frames();

}  // namespace bench_support
