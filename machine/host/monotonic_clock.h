// The host's monotonic clock, which the displays are paced on:
// CLOCK_MONOTONIC slept on with absolute deadlines
// (monotonic_clock_posix.cpp); on Windows the performance counter, slept on
// with a high-resolution waitable timer (monotonic_clock_windows.cpp).
#pragma once

#include "machine/refresh_clock.h"

namespace machine {

class MonotonicClock final : public HostClock {
 public:
  Nanoseconds now() override;
  void sleep_until(Nanoseconds deadline) override;
};

}  // namespace machine
