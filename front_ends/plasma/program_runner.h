// The program, run on a thread of its own, computing frames only as far as
// the wallpaper lets it.
//
// The program's frame loop never returns between frames, and Plasma's
// thread must never wait for it, so the machine runs on its own thread
// with a front-end whose refresh() keeps the frame just completed and then
// waits until the wallpaper lets it go on. The wallpaper lets it run one
// frame ahead of the one it shows, so the next is ready when Plasma's next
// frame comes; while nothing asks (the wallpaper out of sight) the program
// waits in refresh() and computes nothing. The program is the machine's,
// and the machine is one per process: so is this.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "machine/front_end.h"
#include "machine/system.h"

namespace front_ends::plasma {

// One complete frame as the adapter showed it.
struct FrameCopy {
  std::int64_t number = 0;  // from 1; 0 for none yet
  std::array<std::uint8_t, machine::frame_bytes> frame_memory{};
  machine::Dac dac{};
};

class ProgramRunner {
 public:
  ProgramRunner() = default;
  ProgramRunner(const ProgramRunner&) = delete;
  ProgramRunner& operator=(const ProgramRunner&) = delete;
  ~ProgramRunner() { stop(); }

  // Starts the program from its first frame, unless it runs already.
  void start(const machine::Program& program);
  // Ends the program after the frame it is at, and waits for its end.
  void stop();

  // Lets the program compute its frames up to this one (from 1), without
  // waiting for them.
  void allow_up_to(std::int64_t frame);

  // The latest frame at or before `frame` that is complete, copied into
  // out unless out holds it already. False while there is none.
  bool copy_frame(std::int64_t frame, FrameCopy& out);

  // Frames the program has completed since it started.
  [[nodiscard]] std::int64_t frames_completed();
  // Whether the program has ended by itself (a run-time error), and how.
  [[nodiscard]] bool ended();
  [[nodiscard]] int exit_status();

 private:
  class HeldFrontEnd;
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
  machine::Program program_{};
  bool running_ = false;
  bool stop_ = false;
  bool ended_ = false;
  int exit_status_ = 0;
  std::int64_t allowed_ = 0;
  std::int64_t completed_ = 0;
  // The last few frames: the one shown and those computed ahead of it.
  static constexpr int kept_frames = 4;
  std::array<FrameCopy, kept_frames> kept_{};
};

// The program's one runner in this process.
ProgramRunner& shared_program();

}  // namespace front_ends::plasma
