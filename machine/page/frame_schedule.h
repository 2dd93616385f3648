// When the emulated adapter's refreshes fall due, on a host that wakes the
// page once per displayed frame of its own.
//
// Mode 13h is scanned at 70.086 Hz; the host's displays run at 60, 120, 144
// Hz or anything else. At each host frame the page composes as many frames
// as the adapter's clock has made due since the last: usually one, now and
// then none or two. When the host stops waking the page for a while (a tab
// in the background, a blocked thread), the missed refreshes are not made up
// in a burst: the schedule starts again from that moment.
#pragma once

#include "machine/refresh_clock.h"

namespace machine::page {

class FrameSchedule {
 public:
  // A gap longer than this between host frames counts as a pause.
  static constexpr double resume_after_ms = 100.0;

  // The number of refreshes due at host time now_ms (milliseconds,
  // monotonic). The first call starts the schedule with one refresh due.
  int frames_due(double now_ms);

 private:
  bool started_ = false;
  double origin_ms_ = 0.0;  // when refresh 0 of the current run fell due
  long long counted_ = 0;   // refreshes handed out since origin_ms_
};

}  // namespace machine::page
