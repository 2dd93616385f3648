#include "picture/picture_geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace picture {
namespace {

struct WindowCase {
  picture::PixelSize desktop;
  picture::PixelSize window;
};

void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << c.desktop.width << "x" << c.desktop.height;
}

class DefaultWindowSize : public testing::TestWithParam<WindowCase> {};

TEST_P(DefaultWindowSize, IsTheLargestWholeMultipleWithinEightyPercent) {
  const WindowCase& c = GetParam();
  EXPECT_EQ(picture::default_window_size(c.desktop), c.window);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DefaultWindowSize,
    testing::Values(WindowCase{{1280, 1024}, {960, 720}}, WindowCase{{1920, 1080}, {960, 720}},
                    WindowCase{{1920, 1200}, {1280, 960}}, WindowCase{{2560, 1440}, {1280, 960}},
                    WindowCase{{3840, 2160}, {2240, 1680}},
                    // 80% of 1600 x 1200 is exactly 4 x 320 by 4 x 240.
                    WindowCase{{1600, 1200}, {1280, 960}}, WindowCase{{1024, 768}, {640, 480}},
                    WindowCase{{640, 480}, {640, 480}},  // never smaller
                    WindowCase{{0, 0}, {640, 480}}),
    [](const testing::TestParamInfo<WindowCase>& named) {
      return std::to_string(named.param.desktop.width) + "x" +
             std::to_string(named.param.desktop.height);
    });

TEST(WholeMagnification, IsTheNearestRepeatEachWayFromTwiceTheFrame) {
  EXPECT_EQ(picture::whole_magnification({960, 720}), (picture::PixelSize{3, 4}));    // 3 and 3.6
  EXPECT_EQ(picture::whole_magnification({1600, 1200}), (picture::PixelSize{5, 6}));  // exact
  EXPECT_EQ(picture::whole_magnification({1440, 1080}),
            (picture::PixelSize{5, 5}));  // 4.5 goes up, 5.4
  EXPECT_EQ(picture::whole_magnification({1280, 960}), (picture::PixelSize{4, 5}));  // 4 and 4.8
  EXPECT_EQ(picture::whole_magnification({800, 499}),
            (picture::PixelSize{3, 2}));  // 2.5 up, 2.495 down
  EXPECT_EQ(picture::whole_magnification({639, 399}),
            (picture::PixelSize{1, 1}));  // under twice: repeats only
  EXPECT_EQ(picture::whole_magnification({640, 400}), (picture::PixelSize{2, 2}));
  EXPECT_EQ(picture::whole_magnification({266, 200}), (picture::PixelSize{1, 1}));
}

}  // namespace
}  // namespace picture
