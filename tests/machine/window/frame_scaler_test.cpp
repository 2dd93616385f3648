/*
 * Draws frames through the scaler into a buffer the test owns and compares the result pixel by
 * pixel. The size and the expanded palette are set first, and each draw uses both. Guard values
 * around the picture show whether a draw leaves its bounds, at sizes from a single pixel to
 * several times the frame. Palette expansion is also checked alone, against worked values for two
 * host pixel layouts.
 */
#include "machine/window/frame_scaler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/patterned_frame.h"

namespace machine::window {
namespace {

using testing_support::patterned_dac;
using testing_support::patterned_frame;

// The expected colour, worked out straight from the DAC entry and not read from the scaler's
// table. The top byte stays 0, as with the default PixelLayout.
std::uint32_t xrgb(const ColourEntry& e) {
  const DisplayColour c = display_colour(e);
  return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
         c.blue;
}

// A picture buffer filled with a guard value. Its top byte is not 0, so no colour drawn with the
// default layout can equal it. One extra pixel follows the last row: 333 x 201 with padding 3 has
// a pitch of 336 and 336 * 201 + 1 = 67537 pixels.
struct Target {
  PixelSize size;
  // Must stay declared before pixels, whose initialiser reads it, because members are initialised
  // in order of declaration.
  int pitch_pixels;
  std::vector<std::uint32_t> pixels;
  Target(PixelSize s, int padding)
      : size(s),
        pitch_pixels(s.width + padding),
        pixels(static_cast<std::size_t>(pitch_pixels * s.height + 1), 0xDEADBEEF) {}
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_pixels) +
                  static_cast<std::size_t>(x)];
  }
};

Target draw(const FrameScaler& scaler, const std::vector<std::uint8_t>& frame, int padding) {
  Target target(scaler.size(), padding);
  // The scaler takes the pitch in bytes, four to a pixel.
  scaler.draw(frame.data(), reinterpret_cast<std::uint8_t*>(target.pixels.data()),
              target.pitch_pixels * 4);
  return target;
}

TEST(ExpandPalette, UsesTheDacRuleAndTheHostLayout) {
  Dac dac{};
  dac[1] = ColourEntry{63, 0, 0};
  dac[2] = ColourEntry{0, 1, 62};
  dac[3] = ColourEntry{32, 31, 10};
  FrameScaler scaler;
  // The first three numbers are the shifts of red, green and blue; the last holds bits set in
  // every pixel, so even black entry 0 comes out as 0xFF000000.
  scaler.expand_palette(dac, PixelLayout{16, 8, 0, 0xFF000000});
  EXPECT_EQ(scaler.colour(0), 0xFF000000U);
  EXPECT_EQ(scaler.colour(1), 0xFFFF0000U);
  // The values fit v * 4 + v / 16: 62 gives 248 + 3 = 251, 32 gives 128 + 2 = 130, and 63 reaches
  // the full 255.
  EXPECT_EQ(scaler.colour(2), 0xFF0004FBU);              // 1 -> 4, 62 -> 251
  EXPECT_EQ(scaler.colour(3), 0xFF827D28U);              // 32 -> 130, 31 -> 125, 10 -> 40
  scaler.expand_palette(dac, PixelLayout{0, 8, 16, 0});  // red lowest
  EXPECT_EQ(scaler.colour(3), 0x00287D82U);
}

class ScaledPicture : public testing::TestWithParam<PixelSize> {};

TEST_P(ScaledPicture, ShowsEachFramePixelAtItsCentreAndStaysInBounds) {
  const PixelSize size = GetParam();
  const std::vector<std::uint8_t> frame = patterned_frame();
  const Dac dac = patterned_dac(0);
  FrameScaler scaler;
  scaler.set_size(size);
  scaler.expand_palette(dac, PixelLayout{});
  const int padding = 3;
  const Target target = draw(scaler, frame, padding);
  // A smaller target has no room for every frame pixel, so there only the bounds are checked.
  if (size.width >= frame_width && size.height >= frame_height) {
    for (int y = 0; y < frame_height; ++y) {
      for (int x = 0; x < frame_width; ++x) {
        // The centre x + 1/2 is doubled to stay in whole numbers. At width 1000, frame pixel 1
        // gives 3 * 1000 / 640 = 4 and pixel 319 gives 998.
        const int tx = (2 * x + 1) * size.width / (2 * frame_width);
        const int ty = (2 * y + 1) * size.height / (2 * frame_height);
        ASSERT_EQ(target.at(tx, ty), xrgb(dac[frame[static_cast<std::size_t>(y * 320 + x)]]))
            << "frame pixel " << x << "," << y << " at " << tx << "," << ty;
      }
    }
  }
  // Every target pixel shows some frame colour; the padding is untouched.
  for (int ty = 0; ty < size.height; ++ty) {
    for (int tx = 0; tx < target.pitch_pixels; ++tx) {
      if (tx >= size.width) {
        ASSERT_EQ(target.at(tx, ty), 0xDEADBEEF);
      } else {
        ASSERT_NE(target.at(tx, ty), 0xDEADBEEF);
      }
    }
  }
  EXPECT_EQ(target.pixels.back(), 0xDEADBEEF);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledPicture,
                         testing::Values(PixelSize{320, 200}, PixelSize{960, 720},
                                         PixelSize{1000, 750}, PixelSize{1440, 1080},
                                         PixelSize{333, 201}, PixelSize{200, 150}, PixelSize{1, 1}),
                         [](const testing::TestParamInfo<PixelSize>& info) {
                           // Test names may hold only letters, digits and underscores, hence the
                           // "x" between the numbers.
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(ScaledPicture, RepeatsEachPixelExactlyAtWholeMultiples) {
  const std::vector<std::uint8_t> frame = patterned_frame();
  const Dac dac = patterned_dac(5);
  FrameScaler scaler;
  scaler.set_size({1600, 1200});  // 5 across, 6 down
  scaler.expand_palette(dac, PixelLayout{});
  const Target target = draw(scaler, frame, 0);
  for (int ty = 0; ty < 1200; ++ty) {
    for (int tx = 0; tx < 1600; ++tx) {
      // Whole division maps back to the frame: target pixel 9,11 shows frame pixel 9 / 5 = 1, 11 /
      // 6 = 1.
      ASSERT_EQ(target.at(tx, ty),
                xrgb(dac[frame[static_cast<std::size_t>(ty / 6 * 320 + tx / 5)]]))
          << tx << "," << ty;
    }
  }
}

TEST(ScaledPicture, ADacChangeRecoloursWhatIsShown) {
  const std::vector<std::uint8_t> frame(frame_bytes, 7);
  Dac dac{};
  FrameScaler scaler;
  scaler.set_size({640, 480});
  scaler.expand_palette(dac, PixelLayout{});
  EXPECT_EQ(draw(scaler, frame, 0).at(100, 100), 0U);
  dac[7] = ColourEntry{63, 63, 63};
  // The frame memory stays as it was; expanding the palette again is what makes the next draw
  // white.
  scaler.expand_palette(dac, PixelLayout{});
  const Target after = draw(scaler, frame, 0);
  EXPECT_EQ(after.at(0, 0), 0xFFFFFFU);
  EXPECT_EQ(after.at(639, 479), 0xFFFFFFU);
}

}  // namespace
}  // namespace machine::window
