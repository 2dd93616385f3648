#include <windows.h>
// After windows.h, which it needs.
#include <mmsystem.h>

#include "host/monotonic_clock.h"

namespace host {

namespace {

constexpr std::int64_t nanoseconds_per_second = 1'000'000'000;
constexpr std::int64_t nanoseconds_per_tick = 100;  // waitable timers count 100 ns

// Windows 10 1803's flag, newer than the toolchain's headers.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

std::int64_t counter_frequency() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    ::QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  return frequency;
}

// A high-resolution timer (Windows 10 1803 and later) wakes within a
// fraction of a millisecond; the plain Sleep() waits whole ticks of the
// system timer, 15.6 ms unless raised, which would show the frames in an
// uneven rhythm.
HANDLE precise_timer() {
  static const HANDLE timer = [] {
    HANDLE t = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                        TIMER_ALL_ACCESS);
    if (t == nullptr) {
      // Older systems: the system timer raised to 1 ms for the process.
      ::timeBeginPeriod(1);
    }
    return t;
  }();
  return timer;
}

}  // namespace

machine::Nanoseconds MonotonicClock::now() {
  LARGE_INTEGER count{};
  ::QueryPerformanceCounter(&count);
  const std::int64_t frequency = counter_frequency();
  const std::int64_t ticks = count.QuadPart;
  return (ticks / frequency) * nanoseconds_per_second +
         (ticks % frequency) * nanoseconds_per_second / frequency;
}

void MonotonicClock::sleep_until(machine::Nanoseconds deadline) {
  for (;;) {
    const machine::Nanoseconds left = deadline - now();
    if (left <= 0) {
      return;
    }
    const HANDLE timer = precise_timer();
    if (timer != nullptr) {
      LARGE_INTEGER due{};
      due.QuadPart = -(left + nanoseconds_per_tick - 1) / nanoseconds_per_tick;  // relative
      if (::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        ::WaitForSingleObject(timer, INFINITE);
        continue;
      }
    }
    const auto milliseconds = static_cast<DWORD>((left + 999'999) / 1'000'000);
    ::Sleep(milliseconds);
  }
}

}  // namespace host
