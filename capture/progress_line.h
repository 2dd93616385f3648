// How far a long capture has got, on one line of standard error when that
// is a terminal: nothing for a run shorter than a second, nothing in a pipe
// or a log, and the line cleared once the capture ends.
#pragma once

#include <chrono>
#include <string>

namespace capture {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // Shows on descriptor fd if it is a terminal; the run began at started.
  explicit ProgressLine(int fd, Clock::time_point started = Clock::now());
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { finish(); }

  void update(long frames_done, long frames_wanted) {
    update(frames_done, frames_wanted, Clock::now());
  }
  void update(long frames_done, long frames_wanted, Clock::time_point now);
  // Clears the line if one was shown.
  void finish();

  // "1,234 of 17,120 frames written (7%), 1,028 frames a second, 0:15 left":
  // the rate over the whole run so far, and the time the rest takes at it.
  static std::string text(long frames_done, long frames_wanted, Clock::duration elapsed);

  // A run is long once it has taken this; the line then changes at most
  // this often.
  static constexpr std::chrono::milliseconds quiet_for{1000};
  static constexpr std::chrono::milliseconds shown_every{200};

 private:
  int fd_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point started_;
  Clock::time_point last_shown_{};
};

}  // namespace capture
