// A host clock for tests of pacing: time passes only by sleeping and by
// the work a test says a frame takes. With it, the cases every front-end's
// pacing is checked against: frames that take this long each, and the
// refresh that must show each of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "machine/front_end.h"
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
  machine::Pace pace = machine::Pace::full;
};

inline void PrintTo(const CatchUpCase& c, std::ostream* out) {
  *out << c.name;
}

// A run that has gone on for a whole number of seconds before the frames
// that are checked: the grid's arithmetic has to stay exact that far out.
// Whole seconds give the refresh that shows them in small integers: one
// refresh is 14.368 / 1,007 s, so s seconds are s x 1,007,000 / 14,368 of
// them, rounded up to the refresh at or after.
inline CatchUpCase long_run_case(const char* name, std::int64_t seconds) {
  const std::int64_t refreshes = (seconds * 1'007'000 + 14'367) / 14'368;
  return {name,
          {0, seconds * second, 0, 3 * millisecond, 14 * millisecond},
          {0, refreshes, refreshes + 1, refreshes + 2, refreshes + 3}};
}

inline constexpr std::int64_t seconds_a_day = 86'400;
inline constexpr std::int64_t seconds_a_year = 365 * seconds_a_day + seconds_a_day / 4;

inline std::vector<CatchUpCase> catch_up_cases() {
  return {
      {"OnTime", {0, 1 * millisecond, 14 * millisecond, 0}, {0, 1, 2, 3}},
      // Ready exactly at a refresh: shown at that one.
      {"ExactlyAtARefresh", {0, 14'268'123, 0}, {0, 1, 2}},
      {"OneFrameJustLate", {0, 0, 15 * millisecond, 0, 0}, {0, 1, 3, 4, 5}},
      {"OneFrameVeryLate", {0, 100 * millisecond, 0, 0}, {0, 8, 9, 10}},
      // Stopped for 10 s (a suspended process): no catching up after it.
      {"Suspended", {0, 0, 10 * second, 0, 0}, {0, 1, 702, 703, 704}},
      // Long runs: past 106 days the grid once overflowed.
      long_run_case("AfterADay", seconds_a_day),
      long_run_case("AfterAYear", seconds_a_year),
      long_run_case("AfterTenYears", 10 * seconds_a_year),
      // Calm: a new frame at every second refresh, from the first.
      {"CalmOnTime", {0, 1 * millisecond, 14 * millisecond, 0}, {0, 2, 4, 6}, machine::Pace::calm},
      // Ready a few refreshes later, and between two that take frames.
      {"CalmOneFrameLate", {0, 0, 30 * millisecond, 0}, {0, 2, 6, 8}, machine::Pace::calm},
      {"CalmSuspended", {0, 0, 10 * second, 0}, {0, 2, 704, 706}, machine::Pace::calm},
  };
}

// A real front-end (Display, constructed on a clock) paced on a fake clock:
// before each refresh the frame's work of a case passes, and the run ends
// after its last frame.
template <class Display>
class PacedFrontEnd final : public machine::FrontEnd {
 public:
  explicit PacedFrontEnd(const CatchUpCase& c) : work_(c.work_per_frame), display_{clock, c.pace} {}
  bool open_display() override { return display_.open_display(); }
  void close_display() override { display_.close_display(); }
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
    if (frames_ == 0) {
      clock.deadlines.clear();  // whatever opening the display slept
    }
    clock.work(work_[frames_]);
    const bool go_on = display_.refresh(view, keyboard);
    return go_on && ++frames_ < work_.size();
  }
  FakeClock clock{42 * second};

 private:
  const std::vector<Nanoseconds>& work_;
  std::size_t frames_ = 0;
  Display display_;
};

// The front-end slept to the refresh of each frame that the case names.
inline void expect_refreshes_of_the_case(const CatchUpCase& c,
                                         const std::vector<Nanoseconds>& slept_to) {
  ASSERT_EQ(slept_to.size(), c.refresh_of_frame.size());
  for (std::size_t n = 0; n < slept_to.size(); ++n) {
    EXPECT_EQ(slept_to[n] - slept_to[0], machine::refresh_offset(c.refresh_of_frame[n]))
        << "frame " << n;
  }
}

}  // namespace test_support
