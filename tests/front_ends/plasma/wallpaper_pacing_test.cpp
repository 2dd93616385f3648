#include "front_ends/plasma/wallpaper_pacing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "tests/support/fake_clock.h"

namespace front_ends::plasma {
namespace {

using machine::Nanoseconds;
using machine::refresh_offset;
using test_support::FakeClock;
using test_support::millisecond;
using test_support::second;

constexpr Nanoseconds start = 42 * second;

TEST(WallpaperPacing, AFrameAtEachRefreshOfTheGridAndNoneBetween) {
  FakeClock clock(start);
  WallpaperPacing pacing(clock);
  EXPECT_EQ(pacing.frame_to_show(), 1);
  for (std::int64_t k = 1; k <= 3; ++k) {
    clock.sleep_until(start + refresh_offset(k) - 1);
    EXPECT_EQ(pacing.frame_to_show(), k) << "just before refresh " << k;
    clock.sleep_until(start + refresh_offset(k));
    EXPECT_EQ(pacing.frame_to_show(), k + 1) << "at refresh " << k;
  }
}

// Plasma's frames at the rates screens have: over ten seconds the frame
// shown is always the grid's, 70.086 a second, at the calm pace half as
// many, each held for two refreshes.
TEST(WallpaperPacing, TheGridsFramesAtAnyRateOfPlasmasFrames) {
  for (const Pace pace : {Pace::full, Pace::calm}) {
    for (const double host_hz : {30.0, 59.94, 60.0, 75.0, 120.0, 144.0, 240.0}) {
      SCOPED_TRACE(testing::Message() << host_hz << " Hz, calm " << (pace == Pace::calm));
      FakeClock clock(start);
      WallpaperPacing pacing(clock);
      pacing.set_pace(pace);
      std::int64_t last = 0;
      for (int i = 0; i <= static_cast<int>(10 * host_hz); ++i) {
        clock.sleep_until(start + std::llround(i * 1e9 / host_hz));
        const std::int64_t frame = pacing.frame_to_show();
        // The refreshes of the grid that have come by now, the first one
        // included.
        std::int64_t refreshes = 1;
        while (refresh_offset(refreshes) <= clock.now() - start) {
          ++refreshes;
        }
        EXPECT_EQ(frame, pace == Pace::full ? refreshes : (refreshes + 1) / 2) << "frame " << i;
        EXPECT_GE(frame, last);
        last = frame;
      }
    }
  }
}

TEST(WallpaperPacing, OutOfSightGoesOnFromItsFrameOnANewGrid) {
  FakeClock clock(start);
  WallpaperPacing pacing(clock);
  for (int i = 0; i <= 60; ++i) {
    clock.sleep_until(start + i * 16 * millisecond);
  }
  const std::int64_t before = pacing.frame_to_show();
  // Ten seconds unseen: nothing of them is made up.
  const Nanoseconds back = clock.now() + 10 * second;
  clock.sleep_until(back);
  EXPECT_EQ(pacing.frame_to_show(), before + 1);
  clock.sleep_until(back + refresh_offset(1) - 1);
  EXPECT_EQ(pacing.frame_to_show(), before + 1);
  clock.sleep_until(back + refresh_offset(1));
  EXPECT_EQ(pacing.frame_to_show(), before + 2);
}

// A gap of Plasma's own up to resume_after is made up, as a late frame is.
TEST(WallpaperPacing, AShortGapIsMadeUp) {
  FakeClock clock(start);
  WallpaperPacing pacing(clock);
  EXPECT_EQ(pacing.frame_to_show(), 1);
  clock.sleep_until(start + refresh_offset(5));
  EXPECT_EQ(pacing.frame_to_show(), 6);
}

TEST(WallpaperPacing, ThePaceChangesAtTheNextRefreshAndTheFrameStays) {
  FakeClock clock(start);
  WallpaperPacing pacing(clock);
  EXPECT_EQ(pacing.frame_to_show(), 1);
  clock.sleep_until(start + refresh_offset(3));
  EXPECT_EQ(pacing.frame_to_show(), 4);
  pacing.set_pace(Pace::calm);
  EXPECT_EQ(pacing.frame_to_show(), 4);
  // Refreshes 4 to 9 show three new frames, two refreshes each.
  for (std::int64_t k = 4; k <= 9; ++k) {
    clock.sleep_until(start + refresh_offset(k));
    EXPECT_EQ(pacing.frame_to_show(), 4 + (k - 2) / 2) << "refresh " << k;
  }
  pacing.set_pace(Pace::full);
  clock.sleep_until(start + refresh_offset(10));
  EXPECT_EQ(pacing.frame_to_show(), 8);
}

}  // namespace
}  // namespace front_ends::plasma
