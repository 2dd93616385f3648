// The host's monotonic clock, which the displays are paced on:
// CLOCK_MONOTONIC slept on with absolute deadlines
// (monotonic_clock_posix.cpp); on Windows the performance counter, slept on
// with a high-resolution waitable timer (monotonic_clock_windows.cpp).
#pragma once

#include "machine/refresh_clock.h"

namespace host {

class MonotonicClock final : public machine::HostClock {
 public:
  machine::Nanoseconds now() override;
  void sleep_until(machine::Nanoseconds deadline) override;
};

}  // namespace host
