// A host clock for tests of pacing: time passes only by sleeping and by
// the work a test says a frame takes. With it, the cases every front-end's
// pacing is checked against: frames that take this long each, and the
// refresh that must show each of them.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "machine/refresh_clock.h"

namespace test_support {

using machine::Nanoseconds;

inline constexpr Nanoseconds millisecond = 1'000'000;
inline constexpr Nanoseconds second = 1'000'000'000;

class FakeClock final : public machine::HostClock {
 public:
  explicit FakeClock(Nanoseconds start) : time_(start) {}
  Nanoseconds now() override { return time_; }
  void sleep_until(Nanoseconds deadline) override {
    deadlines.push_back(deadline);
    if (deadline > time_) {
      time_ = deadline;
    }
  }
  void work(Nanoseconds duration) { time_ += duration; }
  std::vector<Nanoseconds> deadlines;

 private:
  Nanoseconds time_;
};

// The catch-up rule: a frame is shown at the first refresh on the grid at
// or after its completion that has not shown a frame yet; one that is late
// takes a later refresh, and the frames after it are not hurried.
struct CatchUpCase {
  const char* name;
  std::vector<Nanoseconds> work_per_frame;
  // The refresh that shows each frame, counted from the first frame's.
  std::vector<std::int64_t> refresh_of_frame;
};

inline void PrintTo(const CatchUpCase& c, std::ostream* out) {
  *out << c.name;
}

inline std::vector<CatchUpCase> catch_up_cases() {
  return {
      {"OnTime", {0, 1 * millisecond, 14 * millisecond, 0}, {0, 1, 2, 3}},
      // Ready exactly at a refresh: shown at that one.
      {"ExactlyAtARefresh", {0, 14'268'123, 0}, {0, 1, 2}},
      {"OneFrameJustLate", {0, 0, 15 * millisecond, 0, 0}, {0, 1, 3, 4, 5}},
      {"OneFrameVeryLate", {0, 100 * millisecond, 0, 0}, {0, 8, 9, 10}},
      // Stopped for 10 s (a suspended process): no catching up after it.
      {"Suspended", {0, 0, 10 * second, 0, 0}, {0, 1, 702, 703, 704}},
  };
}

}  // namespace test_support
