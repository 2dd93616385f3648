#include "picture/picture_shape.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace machine {
namespace {

struct PictureCase {
  picture::PixelSize room;
  picture::PixelRect picture;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
  *out << c.room.width << "x" << c.room.height;
}

class PictureRect : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureRect, IsTheLargestCentredFourByThree) {
  const PictureCase& c = GetParam();
  const picture::PixelRect r = picture_rect(c.room);
  EXPECT_EQ(r, c.picture);
  if (r.width > 0) {
    // Inside, touching two opposite edges, centred within a pixel.
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_TRUE(r.width == c.room.width || r.height == c.room.height);
    EXPECT_LE(std::abs(2 * r.x + r.width - c.room.width), 1);
    EXPECT_LE(std::abs(2 * r.y + r.height - c.room.height), 1);
    EXPECT_LE(std::abs(3 * r.width - 4 * r.height), 4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, PictureRect,
    testing::Values(PictureCase{{960, 720}, {0, 0, 960, 720}},
                    PictureCase{{1000, 600}, {100, 0, 800, 600}},  // wide: bars left and right
                    PictureCase{{800, 700}, {0, 50, 800, 600}},    // tall: bars above and below
                    PictureCase{{1920, 1080}, {240, 0, 1440, 1080}},
                    PictureCase{{3840, 2160}, {480, 0, 2880, 2160}},  // a HiDPI window
                    // 750.75 lines: the nearest whole number, within the room.
                    PictureCase{{1001, 751}, {0, 0, 1001, 751}},
                    PictureCase{{1001, 800}, {0, 24, 1001, 751}},
                    // 266.67 columns, and a sixel room of 480 x 299: 398.67.
                    PictureCase{{320, 200}, {26, 0, 267, 200}},
                    PictureCase{{480, 299}, {40, 0, 399, 299}},
                    // A half rounds up: 3 x 2 / 4 = 1.5 lines.
                    PictureCase{{2, 2}, {0, 0, 2, 2}}, PictureCase{{1, 1}, {0, 0, 1, 1}},
                    PictureCase{{0, 0}, {0, 0, 0, 0}}, PictureCase{{0, 480}, {0, 0, 0, 0}}),
    [](const testing::TestParamInfo<PictureCase>& named) {
      return std::to_string(named.param.room.width) + "x" + std::to_string(named.param.room.height);
    });

}  // namespace
}  // namespace machine
