/*
 * Pins down where the 4:3 picture lands on a screen for each scaling, first against worked
 * rectangles, then as properties of fill over a sweep of sizes. The last test covers the lookup
 * from a setting's name to its scaling, the one wallpaper_check uses on its argument.
 */
#include "front_ends/plasma/wallpaper_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

namespace front_ends::plasma {
namespace {

using picture::PixelRect;
using picture::PixelSize;

struct LayoutCase {
  PixelSize screen;
  Scaling scaling;
  // Expected x, y, width and height in screen pixels; x or y is negative where fill overhangs the
  // screen.
  PixelRect rect;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c) {
  return out << c.screen.width << "x" << c.screen.height << " scaling "
             << static_cast<int>(c.scaling);
}

TEST(WallpaperLayout, EachScalingOnScreensOfEveryShape) {
  const LayoutCase cases[] = {
      {{1920, 1080}, Scaling::fit, {240, 0, 1440, 1080}},
      {{1920, 1080}, Scaling::fill, {0, -180, 1920, 1440}},
      // Short of one whole block of 1600 x 1200: fit.
      {{1920, 1080}, Scaling::integer, {240, 0, 1440, 1080}},
      {{1280, 1024}, Scaling::fit, {0, 32, 1280, 960}},
      // 1024 x 4/3 is 1365.3: the overhang of 85 split 43 left, 42 right.
      {{1280, 1024}, Scaling::fill, {-43, 0, 1365, 1024}},
      {{1280, 1024}, Scaling::integer, {0, 32, 1280, 960}},
      {{3840, 2160}, Scaling::integer, {1120, 480, 1600, 1200}},
      {{3200, 2400}, Scaling::integer, {0, 0, 3200, 2400}},
      {{1024, 768}, Scaling::fill, {0, 0, 1024, 768}},
      {{1080, 1920}, Scaling::fill, {-740, 0, 2560, 1920}},
      {{1080, 1920}, Scaling::integer, {0, 555, 1080, 810}},
      // Smaller than one whole step: the largest 4:3 instead.
      {{300, 200}, Scaling::integer, {16, 0, 267, 200}},
      {{0, 1080}, Scaling::fill, {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c);
    EXPECT_EQ(wallpaper_rect(c.screen, c.scaling), c.rect);
  }
}

// The width steps of 7 reach every remainder modulo 4 and the height steps of 5 every remainder
// modulo 3, so each rounding of 4:3 occurs. The bound of 2 comes from a rounded height: a width of
// 50 wants 37.5, and 37 or 38 both leave 3w - 4h two away from zero.
TEST(WallpaperLayout, FillAlwaysCoversTheScreenAtFourToThree) {
  for (int width = 1; width <= 400; width += 7) {
    for (int height = 1; height <= 400; height += 5) {
      const PixelRect r = wallpaper_rect({width, height}, Scaling::fill);
      ASSERT_LE(r.x, 0);
      ASSERT_LE(r.y, 0);
      ASSERT_GE(r.x + r.width, width);
      ASSERT_GE(r.y + r.height, height);
      // Within half a pixel of 4:3: |3w - 4h| <= 2.
      ASSERT_LE(std::abs(3 * r.width - 4 * r.height), 2) << width << "x" << height;
    }
  }
}

TEST(WallpaperLayout, TheSettingsNames) {
  EXPECT_EQ(scaling_named("fit"), Scaling::fit);
  EXPECT_EQ(scaling_named("fill"), Scaling::fill);
  EXPECT_EQ(scaling_named("integer"), Scaling::integer);
  // An unknown name yields no value rather than a default, which lets the caller reject it.
  EXPECT_EQ(scaling_named("stretch"), std::nullopt);
  EXPECT_EQ(scaling_named(""), std::nullopt);
}

}  // namespace
}  // namespace front_ends::plasma
