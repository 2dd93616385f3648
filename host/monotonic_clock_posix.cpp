#include <time.h>

#include <cerrno>

#include "host/monotonic_clock.h"

namespace host {

namespace {
constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
}  // namespace

machine::Nanoseconds MonotonicClock::now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<machine::Nanoseconds>(t.tv_sec) * nanoseconds_per_second + t.tv_nsec;
}

void MonotonicClock::sleep_until(machine::Nanoseconds deadline) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(deadline / nanoseconds_per_second);
  t.tv_nsec = static_cast<long>(deadline % nanoseconds_per_second);
  // A signal that only sets a flag must not cut the wait short; the flag is
  // looked at after the refresh.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

}  // namespace host
