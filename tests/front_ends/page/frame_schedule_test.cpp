#include "front_ends/page/frame_schedule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/fake_clock.h"

namespace front_ends::page {
namespace {

using test_support::millisecond;
using test_support::second;

const machine::Nanoseconds period = machine::refresh_offset(1);

machine::Nanoseconds host_frame_time(int i, double host_hz) {
  return 1 * second + static_cast<machine::Nanoseconds>(std::llround(i * 1e9 / host_hz));
}

TEST(FrameSchedule, FirstHostFrameStartsTheScheduleWithOneRefresh) {
  FrameSchedule schedule;
  const machine::Nanoseconds start = 12'345 * millisecond;
  EXPECT_EQ(schedule.frames_due(start), 1);
  // Nothing more is due until one period has passed, on the grid to the
  // nanosecond.
  EXPECT_EQ(schedule.frames_due(start + period - 1), 0);
  EXPECT_EQ(schedule.frames_due(start + period), 1);
  EXPECT_EQ(schedule.frames_due(start + machine::refresh_offset(2) - 1), 0);
  EXPECT_EQ(schedule.frames_due(start + machine::refresh_offset(2)), 1);
}

// Host displays of common rates: over ten seconds of host frames the
// schedule hands out the emulated rate's frames, never more than the host
// frame's share rounded up, and none twice.
TEST(FrameSchedule, HandsOutTheEmulatedRateAtAnyHostRate) {
  for (const double host_hz : {30.0, 50.0, 59.94, 60.0, 75.0, 120.0, 144.0, 240.0}) {
    SCOPED_TRACE(host_hz);
    FrameSchedule schedule;
    const int host_frames = static_cast<int>(10.0 * host_hz);
    const machine::Nanoseconds host_period =
        host_frame_time(1, host_hz) - host_frame_time(0, host_hz);
    const auto most_per_host_frame = static_cast<int>(host_period / period) + 1;
    long long total = 0;
    for (int i = 0; i <= host_frames; ++i) {
      const int due = schedule.frames_due(host_frame_time(i, host_hz));
      EXPECT_GE(due, 0);
      EXPECT_LE(due, most_per_host_frame);
      total += due;
    }
    // Refreshes 0 .. k of the grid fall due within the ten seconds.
    const machine::Nanoseconds span =
        host_frame_time(host_frames, host_hz) - host_frame_time(0, host_hz);
    long long expected = 1;
    while (machine::refresh_offset(expected) <= span) {
      ++expected;
    }
    EXPECT_EQ(total, expected);
  }
}

TEST(FrameSchedule, AtSixtyHertzHostFramesGetOneOrTwo) {
  FrameSchedule schedule;
  std::vector<int> counts(3, 0);
  for (int i = 0; i < 600; ++i) {
    const int due = schedule.frames_due(host_frame_time(i, 60.0));
    ASSERT_GE(due, 0);
    ASSERT_LE(due, 2);
    ++counts[static_cast<std::size_t>(due)];
  }
  EXPECT_EQ(counts[0], 0);
  EXPECT_GT(counts[2], 0);
}

// Where the page differs from the window and the terminal: refreshes that
// came while the host held the page back, up to a pause, are made up with
// frames, where the native rule (see the shared catch-up cases) lets a late
// frame take a later refresh.
TEST(FrameSchedule, RefreshesTheHostHeldBackAreMadeUpUpToAPause) {
  FrameSchedule schedule;
  schedule.frames_due(0);
  // Five periods late, well under the pause limit: all five are due.
  EXPECT_EQ(schedule.frames_due(machine::refresh_offset(5) + period / 2), 5);
  EXPECT_EQ(schedule.frames_due(machine::refresh_offset(6) + period / 2), 1);
  // Held back exactly to the pause limit: still made up.
  const machine::Nanoseconds next_due = machine::refresh_offset(7);
  EXPECT_EQ(schedule.frames_due(next_due + FrameSchedule::resume_after),
            7 + FrameSchedule::resume_after / period - 6);
}

TEST(FrameSchedule, APauseIsNotMadeUpAndTheGridStartsAgain) {
  FrameSchedule schedule;
  machine::Nanoseconds now = 0;
  for (int i = 0; i < 60; ++i) {
    now = host_frame_time(i, 60.0);
    schedule.frames_due(now);
  }
  // The tab was in the background for five seconds: one refresh, then the
  // usual rate from there.
  now += 5 * second;
  EXPECT_EQ(schedule.frames_due(now), 1);
  EXPECT_EQ(schedule.frames_due(now + period / 2), 0);
  EXPECT_EQ(schedule.frames_due(now + machine::refresh_offset(2) + period / 2), 2);
}

// Held back by the page itself for less than a pause, the refreshes are
// not made up either: one frame, and the grid from there.
TEST(FrameSchedule, ARestartTakesOneFrameAndTheGridFromThere) {
  FrameSchedule schedule;
  schedule.frames_due(0);
  schedule.frames_due(period);
  const machine::Nanoseconds resumed = period + 5 * period + period / 3;
  schedule.restart();
  EXPECT_EQ(schedule.frames_due(resumed), 1);
  EXPECT_EQ(schedule.frames_due(resumed + period - 1), 0);
  EXPECT_EQ(schedule.frames_due(resumed + period), 1);
}

TEST(FrameSchedule, CalmHandsOutEverySecondRefreshAndANewPaceRestartsTheGrid) {
  FrameSchedule schedule;
  schedule.set_pace(machine::Pace::calm);
  const machine::Nanoseconds start = 3 * second;
  EXPECT_EQ(schedule.frames_due(start), 1);
  EXPECT_EQ(schedule.frames_due(start + period), 0);
  EXPECT_EQ(schedule.frames_due(start + machine::refresh_offset(2)), 1);
  // A host frame every 50 ms: calm is still no pause.
  EXPECT_EQ(schedule.frames_due(start + machine::refresh_offset(2) + 50 * millisecond), 1);
  EXPECT_EQ(schedule.frames_due(start + machine::refresh_offset(8)), 2);
  // Back to the full pace: one at once, then one a refresh.
  schedule.set_pace(machine::Pace::full);
  const machine::Nanoseconds changed = start + machine::refresh_offset(8) + period / 2;
  EXPECT_EQ(schedule.frames_due(changed), 1);
  EXPECT_EQ(schedule.frames_due(changed + period), 1);
  // The same pace again changes nothing.
  schedule.set_pace(machine::Pace::full);
  EXPECT_EQ(schedule.frames_due(changed + machine::refresh_offset(3)), 2);
}

TEST(FrameSchedule, TimeGoingBackwardsMakesNothingDue) {
  FrameSchedule schedule;
  schedule.frames_due(500 * millisecond);
  EXPECT_EQ(schedule.frames_due(400 * millisecond), 0);
  EXPECT_EQ(schedule.frames_due(500 * millisecond + period + period / 2), 1);
}

// A page left open for a day, a year, ten years: its host frames still get
// one or two refreshes each, at the emulated rate, however far the grid has
// come from its first refresh.
TEST(FrameSchedule, KeepsTheRateAfterALongRun) {
  for (const std::int64_t seconds : {test_support::seconds_a_day, test_support::seconds_a_year,
                                     10 * test_support::seconds_a_year}) {
    SCOPED_TRACE(seconds);
    const machine::Nanoseconds start = 7 * second;
    machine::RefreshSchedule grid;
    grid.refreshes_due(start);
    const machine::Nanoseconds run = seconds * second;
    // Whole seconds hold s x 1,007,000 / 14,368 refreshes (14.368 s is
    // 1,007 of them), rounded down.
    const auto refreshes_within = [](std::int64_t s) { return s * 1'007'000 / 14'368; };
    EXPECT_EQ(grid.refreshes_due(start + run), refreshes_within(seconds));
    FrameSchedule schedule(grid);
    long long total = 0;
    for (int i = 1; i <= 600; ++i) {
      const int due = schedule.frames_due(start + run + host_frame_time(i, 60.0) - 1 * second);
      ASSERT_GE(due, 1) << "host frame " << i;
      ASSERT_LE(due, 2) << "host frame " << i;
      total += due;
    }
    EXPECT_EQ(total, refreshes_within(seconds + 10) - refreshes_within(seconds));
  }
}

}  // namespace
}  // namespace front_ends::page
