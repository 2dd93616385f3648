#include <time.h>

#include <cerrno>

#include "machine/host/monotonic_clock.h"

namespace machine {

namespace {
constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
}  // namespace

Nanoseconds MonotonicClock::now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<Nanoseconds>(t.tv_sec) * nanoseconds_per_second + t.tv_nsec;
}

void MonotonicClock::sleep_until(Nanoseconds deadline) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(deadline / nanoseconds_per_second);
  t.tv_nsec = static_cast<long>(deadline % nanoseconds_per_second);
  // A signal that only sets a flag must not cut the wait short; the flag is
  // looked at after the refresh.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

}  // namespace machine
