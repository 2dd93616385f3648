// When the emulated adapter's refreshes fall due, on a host that wakes the
// page once per displayed frame of its own.
//
// The refreshes lie on the same grid as everywhere else (800 x 449 dot
// clocks at 25.175 MHz, RefreshSchedule); only the catch-up differs, and
// it differs here because the host decides when the page runs. The window
// and the terminal sleep until each refresh, so every refresh that passes
// without a frame ready is one the program was late for, and it is not made
// up. The page cannot sleep to a refresh: it is woken at the host's frames,
// at 60, 120, 144 Hz or anything else, and the refreshes that came in
// between were not missed by the program but hidden by the host. So at
// each host frame the page composes one frame for every refresh since the
// last (usually one, now and then none or two); it only shows the last. A
// gap between host frames longer than resume_after, though (a tab in the
// background, a blocked thread), is a pause: its refreshes are not made
// up, and the grid starts again from that moment, as a native front-end's
// frames would simply go on after a stop. A page that holds the program
// back on purpose (paused, out of view) says so, and the grid starts again
// however short the hold. The page's pace may change while it runs (the
// element's calm attribute, the user's reduced-motion setting): the grid
// then starts again at that pace.
#pragma once

#include "machine/refresh_clock.h"

namespace front_ends::page {

class FrameSchedule {
 public:
  static constexpr machine::Nanoseconds resume_after = 100'000'000;  // 100 ms

  FrameSchedule() = default;
  // Carries on a grid that is already running (a page open for days).
  explicit FrameSchedule(const machine::RefreshSchedule& running) : refreshes_(running) {}

  // The number of frames due at host time now (monotonic). The first call
  // starts the schedule with one due.
  int frames_due(machine::Nanoseconds now);

  // Forgets the grid: the next call starts it again, with one due.
  void restart() { refreshes_ = machine::RefreshSchedule{pace_}; }

  // The pace from the next call on; a new one restarts the grid.
  void set_pace(machine::Pace pace) {
    if (pace != pace_) {
      pace_ = pace;
      restart();
    }
  }

 private:
  machine::Pace pace_ = machine::Pace::full;
  machine::RefreshSchedule refreshes_;
};

}  // namespace front_ends::page
