#include "machine/terminal/frame_pacer.h"

#include <thread>

namespace machine::terminal {

FramePacer::Clock::time_point FramePacer::next_due() const {
  if (!started_) {
    return Clock::now();
  }
  const Clock::time_point due = next_ + period;
  const Clock::time_point now = Clock::now();
  return now >= due + period ? now : due;
}

void FramePacer::wait_for_next_refresh() {
  const Clock::time_point now = Clock::now();
  if (!started_) {
    started_ = true;
    next_ = now;
    return;
  }
  next_ += period;
  if (now >= next_ + period) {
    // A whole refresh behind: show this frame now and count from here.
    missed_ += (now - next_) / period;
    next_ = now;
    return;
  }
  // A little late keeps the schedule, so the rate holds over time.
  std::this_thread::sleep_until(next_);
}

}  // namespace machine::terminal
