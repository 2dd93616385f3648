// Which of the program's frames a wallpaper shows at each of Plasma's
// frames.
//
// Plasma draws the desktop at its own refresh (60 Hz, 144 Hz, whatever the
// screen has) and wakes the wallpaper once for each of its frames; the
// program's frames fall due on the emulated adapter's grid, 70.086 a
// second, as everywhere else (RefreshSchedule). At each of Plasma's frames
// every refresh of the grid that has come since the last is given one frame
// of the program, and the last of them is shown. At the calm pace each
// frame is held for two refreshes of the grid instead of one: the same
// frames, in the same order, at half the rate.
//
// A wallpaper that cannot be seen is not woken at all. A gap between
// Plasma's frames longer than resume_after is such a time out of sight (or
// a stall of Plasma's own): its refreshes are not made up, and the grid
// starts again from the frame the wallpaper had reached.
#pragma once

#include <cstdint>

#include "machine/refresh_clock.h"

namespace front_ends::plasma {

// The program's pace, as every front-end takes it (machine/refresh_clock.h).
using machine::Pace;

class WallpaperPacing {
 public:
  static constexpr machine::Nanoseconds resume_after = 100'000'000;  // 100 ms

  explicit WallpaperPacing(machine::HostClock& clock) : clock_(clock) {}

  // At one of Plasma's frames: the number of the program's frame to show
  // now, from 1, which goes up by the frames that have fallen due since the
  // last call. The first call starts the grid, with frame 1 due.
  std::int64_t frame_to_show();

  // Takes effect from the next refresh of the grid; the frame shown stays.
  void set_pace(Pace pace) { pace_ = pace; }
  [[nodiscard]] Pace pace() const { return pace_; }

 private:
  machine::HostClock& clock_;
  machine::RefreshSchedule refreshes_;
  Pace pace_ = Pace::full;
  // Refreshes given out since the first, and the frame they have reached.
  std::int64_t refreshes_given_ = 0;
  std::int64_t frame_ = 0;
};

}  // namespace front_ends::plasma
