/*
 * Checks when frames are shown against a grid of refreshes counted from the first frame. A fake
 * clock stands in for time: a test adds work to it, the refresh clock sleeps on it, and the moment
 * each sleep ends is compared with refresh_offset. The schedule is also driven directly with
 * times, without any sleeping. Full pace uses every refresh and calm pace every second one, and a
 * late frame must land on a later refresh of the same grid.
 */
#include "machine/refresh_clock.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/fake_clock.h"

namespace machine {
namespace {

using test_support::CatchUpCase;
using test_support::FakeClock;
using test_support::millisecond;
using test_support::second;

// Runs frames that take the given work each before their refresh; returns
// when each was shown, relative to the first.
std::vector<Nanoseconds> show_frames(const std::vector<Nanoseconds>& work_per_frame,
                                     Pace pace = Pace::full) {
  // The clock starts at an arbitrary 123 s, so a schedule that assumed time begins at zero would
  // fail.
  FakeClock clock(123 * second);
  RefreshClock refreshes(clock, pace);
  std::vector<Nanoseconds> shown;
  Nanoseconds first = 0;
  for (std::size_t i = 0; i < work_per_frame.size(); ++i) {
    // Work comes before the wait, as in a real frame, so the first frame's work delays the start
    // of the grid and is taken out again by subtracting first.
    clock.work(work_per_frame[i]);
    const Nanoseconds at = refreshes.wait_for_next_refresh();
    EXPECT_EQ(at, clock.now()) << "the frame is shown when the sleep ends";
    if (i == 0) {
      first = at;
    }
    shown.push_back(at - first);
  }
  return shown;
}

TEST(RefreshOffset, IsTheModeThirteenRefreshPeriodWithoutDrift) {
  EXPECT_NEAR(refresh_hz, 70.086, 0.0005);
  EXPECT_EQ(refresh_offset(0), 0);
  EXPECT_EQ(refresh_offset(1), 14'268'123);  // 14.268123 ms
  // 1,007 refreshes take exactly 14.368 s; a day's worth stays exact.
  EXPECT_EQ(refresh_offset(1'007), 14'368'000'000);
  // A period is 800 * 449 / 25,175,000 s, and 25,175 is 25 * 1,007, which is why 1,007 refreshes
  // come to a whole number of milliseconds. Multiples of that count must therefore show no
  // rounding at all.
  EXPECT_EQ(refresh_offset(std::int64_t{1'007} * 6'000), 6'000 * 14'368'000'000);
  // About a day of refreshes, 6,048,000. Multiplying that by 800 * 449 and by 1e9 before dividing
  // would give about 2.2e21, too much for 64 bits, so this also guards against overflow.
  const std::int64_t day = std::int64_t{70} * 86'400;
  const double exact = static_cast<double>(day) * 800.0 * 449.0 / 25'175'000.0 * 1e9;
  EXPECT_NEAR(static_cast<double>(refresh_offset(day)), exact, 1.0);
}

TEST(RefreshClock, FrameNIsShownNRefreshesAfterTheFirst) {
  // Frames that take anything from nothing to nearly a whole period each.
  std::vector<Nanoseconds> work;
  work.reserve(1'000);
  for (std::int64_t n = 0; n < 1'000; ++n) {
    // Gives 0, 7.919 ms, 1.838 ms and so on, at most 13.999 ms. That stays under the 14.268 ms
    // period, so no frame may miss its refresh.
    work.push_back((n * 7'919 % 14'000) * 1'000);
  }
  const std::vector<Nanoseconds> shown = show_frames(work);
  for (std::size_t n = 0; n < shown.size(); ++n) {
    ASSERT_EQ(shown[n], refresh_offset(static_cast<std::int64_t>(n))) << "frame " << n + 1;
  }
  // 10 s of frames is 700.86 of them.
  EXPECT_NEAR(static_cast<double>(shown[700]) / second, 700 / refresh_hz, 1e-9);
}

TEST(RefreshClock, CalmShowsFrameNTwoNRefreshesAfterTheFirst) {
  std::vector<Nanoseconds> work;
  for (std::int64_t n = 0; n < 1'000; ++n) {
    // At most 27.999 ms, under the 28.536 ms of two periods, so no frame is late at calm pace.
    work.push_back((n * 7'919 % 28'000) * 1'000);  // up to nearly two periods
  }
  const std::vector<Nanoseconds> shown = show_frames(work, Pace::calm);
  for (std::size_t n = 0; n < shown.size(); ++n) {
    ASSERT_EQ(shown[n], refresh_offset(2 * static_cast<std::int64_t>(n))) << "frame " << n + 1;
  }
  // 35.043 new frames a second.
  EXPECT_NEAR(static_cast<double>(shown[350]) / second, 700 / refresh_hz, 1e-9);
}

TEST(RefreshSchedule, CalmHasAFrameDueAtEverySecondRefreshOnly) {
  RefreshSchedule schedule(Pace::calm);
  const Nanoseconds start = 7 * second;
  EXPECT_EQ(schedule.refreshes_due(start), 1);
  EXPECT_EQ(schedule.refreshes_due(start + refresh_offset(1)), 0);
  // One nanosecond early must still give nothing; the next call, exactly on the refresh, gives the
  // frame.
  EXPECT_EQ(schedule.refreshes_due(start + refresh_offset(2) - 1), 0);
  EXPECT_EQ(schedule.refreshes_due(start + refresh_offset(2)), 1);
  EXPECT_EQ(schedule.refreshes_due(start + refresh_offset(3)), 0);
  // Seven refreshes on: three more frames, the last at refresh 8.
  EXPECT_EQ(schedule.refreshes_due(start + refresh_offset(9)), 3);
  // Frames fell due at refreshes 4, 6 and 8. The index stays on the last of them, not on refresh 9
  // where the call was made.
  EXPECT_EQ(schedule.refresh_index(), 8);
  EXPECT_EQ(schedule.refreshes_per_frame(), 2);
}

class LateFrames : public testing::TestWithParam<CatchUpCase> {};

TEST_P(LateFrames, TakeALaterRefreshAndTheScheduleMovesOnWithoutABurst) {
  const CatchUpCase& c = GetParam();
  const std::vector<Nanoseconds> shown = show_frames(c.work_per_frame, c.pace);
  // Must stop the test on a mismatch, since the loop below indexes refresh_of_frame by the frames
  // shown.
  ASSERT_EQ(shown.size(), c.refresh_of_frame.size());
  for (std::size_t n = 0; n < shown.size(); ++n) {
    EXPECT_EQ(shown[n], refresh_offset(c.refresh_of_frame[n])) << "frame " << n + 1;
  }
  // Catching up must never squeeze two frames into one period, even after a long delay.
  for (std::size_t n = 1; n < shown.size(); ++n) {
    EXPECT_GE(shown[n] - shown[n - 1], refresh_offset(1)) << "frames " << n << " and " << n + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Schedules, LateFrames, testing::ValuesIn(test_support::catch_up_cases()),
                         [](const testing::TestParamInfo<CatchUpCase>& named) {
                           return named.param.name;
                         });

TEST(RefreshClock, SleepsOnAbsoluteDeadlinesOnTheGrid) {
  FakeClock clock(5 * second);
  RefreshClock refreshes(clock);
  for (int n = 0; n < 10; ++n) {
    clock.work(3 * millisecond);
    refreshes.wait_for_next_refresh();
  }
  ASSERT_EQ(clock.deadlines.size(), 10U);
  const Nanoseconds first = clock.deadlines[0];
  // The first frame has no grid to wait for, so its deadline is simply the time its work ended.
  EXPECT_EQ(first, 5 * second + 3 * millisecond);
  for (std::size_t n = 0; n < clock.deadlines.size(); ++n) {
    // Each deadline is measured from the first one. Sleeping for a duration after each frame's
    // work would instead add 3 ms per frame to the spacing.
    EXPECT_EQ(clock.deadlines[n] - first, refresh_offset(static_cast<std::int64_t>(n)));
  }
  EXPECT_EQ(refreshes.schedule().refresh_index(), 9);
}

}  // namespace
}  // namespace machine
