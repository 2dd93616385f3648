/*
 * Checks the integer arithmetic that sizes and places the 4:3 picture: the default window, the
 * whole repeats of a frame pixel, the rectangle for each placement and the part of it that falls
 * within the output. Tables give exact results, and the placement test also checks the rules
 * behind them, so a wrong table entry is likely to contradict a rule. Rounding, outputs without a
 * size and pictures larger than their output are covered along the way.
 */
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

// GoogleTest finds this through the type's namespace, so it has to stay in the same one; a failure
// then names the desktop instead of dumping bytes.
void PrintTo(const WindowCase& c, std::ostream* out) {
  *out << c.desktop.width << "x" << c.desktop.height;
}

class DefaultWindowSize : public testing::TestWithParam<WindowCase> {};

// The window is a multiple of 320 x 240 and both sides must stay within 80%. For 3840 x 2160 that
// is 3072 x 1728, which allows 9 across but only 7 down, hence 2240 x 1680. The floor of 640 x 480
// wins over the limit, even for a desktop of 0 x 0.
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

// Width over 320 and height over 200 are rounded separately, halves up, so the two repeats can
// differ.
TEST(WholeMagnification, IsTheNearestRepeatEachWayFromTwiceTheFrame) {
  EXPECT_EQ(picture::whole_magnification({960, 720}), (picture::PixelSize{3, 4}));    // 3 and 3.6
  EXPECT_EQ(picture::whole_magnification({1600, 1200}), (picture::PixelSize{5, 6}));  // exact
  EXPECT_EQ(picture::whole_magnification({1440, 1080}),
            (picture::PixelSize{5, 5}));  // 4.5 goes up, 5.4
  EXPECT_EQ(picture::whole_magnification({1280, 960}), (picture::PixelSize{4, 5}));  // 4 and 4.8
  EXPECT_EQ(picture::whole_magnification({800, 499}),
            (picture::PixelSize{3, 2}));  // 2.5 up, 2.495 down
  // These are 1.997 and 1.995, which plain rounding would take to 2; the rule for less than twice
  // the frame comes first.
  EXPECT_EQ(picture::whole_magnification({639, 399}),
            (picture::PixelSize{1, 1}));  // under twice: repeats only
  EXPECT_EQ(picture::whole_magnification({640, 400}), (picture::PixelSize{2, 2}));
  EXPECT_EQ(picture::whole_magnification({266, 200}), (picture::PixelSize{1, 1}));
}

// The expected result holds the rectangle and the whole multiple, which is 0 wherever the picture
// is not made of whole 1600 x 1200 units.
struct PlacementCase {
  picture::PixelSize output;
  picture::Placement placement;
  picture::PicturePlacement placed;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
  *out << c.output.width << "x" << c.output.height << " " << static_cast<int>(c.placement);
}

class PlacePicture : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacePicture, IsCentred4By3AndAsLargeAsTheChoiceAllows) {
  const PlacementCase& c = GetParam();
  const picture::PicturePlacement placed = picture::place_picture(c.output, c.placement);
  EXPECT_EQ(placed, c.placed);
  // An output without an area expects an empty placement, to which the rules below do not apply.
  if (c.output.width <= 0 || c.output.height <= 0) {
    return;
  }
  const picture::PixelRect& p = placed.picture;
  // Centred: the margins (or overhangs) differ by a pixel at most.
  const int right = c.output.width - p.x - p.width;
  // Negative when the picture hangs over the output. Filling 1366 x 768 puts 1025 rows at y =
  // -129, which leaves 768 + 129 - 1025 = -128 below, one pixel from the other side.
  const int below = c.output.height - p.y - p.height;
  EXPECT_LE(std::abs(right - p.x), 1);
  EXPECT_LE(std::abs(below - p.y), 1);
  // 4:3 to the nearest pixel on the side that is not the output's.
  EXPECT_LE(std::abs(3 * p.width - 4 * p.height), 4);
  switch (c.placement) {
    case picture::Placement::fill:
      // Covering means no positive margin on any side.
      EXPECT_TRUE(p.x <= 0 && p.y <= 0 && right <= 0 && below <= 0) << "does not cover";
      // One direction has to fit exactly; if both hung over, a smaller picture would still cover
      // the output.
      EXPECT_TRUE(p.x == 0 || p.y == 0) << "larger than it needs to be";
      break;
    case picture::Placement::integer:
      if (placed.whole_multiple > 0) {
        // Every frame pixel the same whole block, 6:5 as the monitor showed it.
        EXPECT_EQ(p.width, 320 * 5 * placed.whole_multiple);
        EXPECT_EQ(p.height, 200 * 6 * placed.whole_multiple);
        // One more unit must overflow in at least one direction. On 5120 x 2880 the multiple is 2:
        // a third would be 4800 wide, which fits, but 3600 high, which does not.
        EXPECT_TRUE(p.width + 1600 > c.output.width || p.height + 1200 > c.output.height)
            << "the next multiple fits";
        break;
      }
      // Outputs too small for a single 1600 x 1200 unit, such as 1920 x 1080, get the same
      // rectangle as fit and a multiple of 0.
      EXPECT_EQ(p, picture::picture_rect(c.output)) << "falls back to fit";
      break;
    case picture::Placement::fit:
      EXPECT_EQ(p, picture::picture_rect(c.output));
      break;
  }
}

// Test names may not contain a minus sign, so -5 x 900 becomes "minus5x900_fit". The placement is
// part of the name because the same output occurs with several placements, and names must be
// unique.
std::string placement_case_name(const testing::TestParamInfo<PlacementCase>& named) {
  const auto side = [](int n) { return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n); };
  const picture::Placement placement = named.param.placement;
  const char* how = placement == picture::Placement::fill      ? "fill"
                    : placement == picture::Placement::integer ? "integer"
                                                               : "fit";
  return side(named.param.output.width) + "x" + side(named.param.output.height) + "_" + how;
}

using picture::Placement;
// Negative offsets round down and not towards zero as C++ division does: filling 1000 x 1000 needs
// 1333 columns, and -333 / 2 has to give -167, not -166. At 1001 x 1000 the overhang of 332 is
// even and gives -166.
INSTANTIATE_TEST_SUITE_P(
    Outputs, PlacePicture,
    testing::Values(PlacementCase{{1920, 1080}, Placement::fit, {{240, 0, 1440, 1080}, 0}},
                    PlacementCase{{1920, 1080}, Placement::fill, {{0, -180, 1920, 1440}, 0}},
                    PlacementCase{
                        {1920, 1080}, Placement::integer, {{240, 0, 1440, 1080}, 0}},  // under 1x
                    PlacementCase{{1920, 1200}, Placement::integer, {{160, 0, 1600, 1200}, 1}},
                    PlacementCase{{3840, 2160}, Placement::integer, {{1120, 480, 1600, 1200}, 1}},
                    PlacementCase{{3840, 2160}, Placement::fill, {{0, -360, 3840, 2880}, 0}},
                    PlacementCase{{5120, 2880}, Placement::integer, {{960, 240, 3200, 2400}, 2}},
                    PlacementCase{{1600, 1200}, Placement::integer, {{0, 0, 1600, 1200}, 1}},
                    PlacementCase{{1600, 1200}, Placement::fill, {{0, 0, 1600, 1200}, 0}},
                    // Taller than 4:3: cut left and right.
                    PlacementCase{{1080, 1920}, Placement::fill, {{-740, 0, 2560, 1920}, 0}},
                    PlacementCase{{1080, 1920}, Placement::fit, {{0, 555, 1080, 810}, 0}},
                    PlacementCase{{1200, 3300}, Placement::integer, {{0, 1200, 1200, 900}, 0}},
                    PlacementCase{{1600, 2400}, Placement::integer, {{0, 600, 1600, 1200}, 1}},
                    // Odd overhangs: the odd pixel left and above.
                    PlacementCase{{1366, 768}, Placement::fill, {{0, -129, 1366, 1025}, 0}},
                    PlacementCase{{1001, 1000}, Placement::fill, {{-166, 0, 1333, 1000}, 0}},
                    PlacementCase{{1000, 1000}, Placement::fill, {{-167, 0, 1333, 1000}, 0}},
                    PlacementCase{{1, 1}, Placement::fill, {{0, 0, 1, 1}, 0}},
                    PlacementCase{{3, 1}, Placement::fill, {{0, -1, 3, 2}, 0}},
                    PlacementCase{{0, 0}, Placement::fill, {}},
                    PlacementCase{{0, 900}, Placement::integer, {}},
                    PlacementCase{{-5, 900}, Placement::fit, {}}),
    placement_case_name);

// The first rectangle is in the picture's pixels, the second in the output's, and both have the
// same size because nothing is scaled here. A picture at y = -180 has its row 180 on output row 0.
TEST(ShownPart, IsThePictureWithinTheOutputInBothOfTheirPixels) {
  // Filled: the middle rows.
  EXPECT_EQ(picture::shown_part({1920, 1080}, {0, -180, 1920, 1440}),
            (picture::ShownPart{{0, 180, 1920, 1080}, {0, 0, 1920, 1080}}));
  EXPECT_EQ(picture::shown_part({1080, 1920}, {-740, 0, 2560, 1920}),
            (picture::ShownPart{{740, 0, 1080, 1920}, {0, 0, 1080, 1920}}));
  // Within the output: all of it, where it is.
  EXPECT_EQ(picture::shown_part({1920, 1200}, {160, 0, 1600, 1200}),
            (picture::ShownPart{{0, 0, 1600, 1200}, {160, 0, 1600, 1200}}));
  // An empty output and picture give an empty part.
  EXPECT_EQ(picture::shown_part({0, 0}, {}), (picture::ShownPart{}));
}

}  // namespace
}  // namespace picture
