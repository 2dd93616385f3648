#include "machine/page/frame_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace machine::page {
namespace {

constexpr double period_ms = 1000.0 / refresh_hz;

TEST(FrameSchedule, FirstHostFrameStartsTheScheduleWithOneRefresh) {
  FrameSchedule schedule;
  EXPECT_EQ(schedule.frames_due(12345.6), 1);
  // Nothing more is due until one period has passed.
  EXPECT_EQ(schedule.frames_due(12345.6 + period_ms * 0.99), 0);
  EXPECT_EQ(schedule.frames_due(12345.6 + period_ms * 1.01), 1);
}

// Host displays of common rates: over ten seconds of host frames the
// schedule hands out the emulated rate's frames, never more than the host
// frame's share rounded up, and none twice.
TEST(FrameSchedule, HandsOutTheEmulatedRateAtAnyHostRate) {
  for (const double host_hz : {30.0, 50.0, 59.94, 60.0, 75.0, 120.0, 144.0, 240.0}) {
    SCOPED_TRACE(host_hz);
    FrameSchedule schedule;
    const double host_period_ms = 1000.0 / host_hz;
    const int host_frames = static_cast<int>(10.0 * host_hz);
    long long total = 0;
    const int most_per_host_frame = static_cast<int>(host_period_ms / period_ms) + 1;
    for (int i = 0; i <= host_frames; ++i) {
      const int due = schedule.frames_due(1000.0 + i * host_period_ms);
      EXPECT_GE(due, 0);
      EXPECT_LE(due, most_per_host_frame);
      total += due;
    }
    // Refreshes 0 .. floor(10 s / period) fall due within the ten seconds.
    const auto expected = static_cast<long long>(host_frames * host_period_ms / period_ms) + 1;
    EXPECT_EQ(total, expected);
  }
}

TEST(FrameSchedule, AtSixtyHertzHostFramesGetOneOrTwo) {
  FrameSchedule schedule;
  std::vector<int> counts(3, 0);
  for (int i = 0; i < 600; ++i) {
    const int due = schedule.frames_due(i * (1000.0 / 60.0));
    ASSERT_GE(due, 0);
    ASSERT_LE(due, 2);
    ++counts[static_cast<std::size_t>(due)];
  }
  EXPECT_EQ(counts[0], 0);
  EXPECT_GT(counts[2], 0);
}

TEST(FrameSchedule, PauseResumesTheScheduleInsteadOfABurst) {
  FrameSchedule schedule;
  double now = 0.0;
  for (int i = 0; i < 60; ++i, now += 1000.0 / 60.0) {
    schedule.frames_due(now);
  }
  // The tab was in the background for five seconds: one refresh, then the
  // usual rate from there.
  now += 5000.0;
  EXPECT_EQ(schedule.frames_due(now), 1);
  EXPECT_EQ(schedule.frames_due(now + period_ms * 0.5), 0);
  EXPECT_EQ(schedule.frames_due(now + period_ms * 2.5), 2);
}

TEST(FrameSchedule, ShortStallIsMadeUp) {
  FrameSchedule schedule;
  schedule.frames_due(0.0);
  // Five periods late, well under the pause limit: all five are due.
  EXPECT_EQ(schedule.frames_due(period_ms * 5.5), 5);
  EXPECT_EQ(schedule.frames_due(period_ms * 6.5), 1);
}

TEST(FrameSchedule, TimeGoingBackwardsMakesNothingDue) {
  FrameSchedule schedule;
  schedule.frames_due(500.0);
  EXPECT_EQ(schedule.frames_due(400.0), 0);
  EXPECT_EQ(schedule.frames_due(500.0 + period_ms * 1.5), 1);
}

}  // namespace
}  // namespace machine::page
