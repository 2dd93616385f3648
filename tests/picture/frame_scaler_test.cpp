/*
 * Draws indexed frames through the scaler into buffers filled with a sentinel value and compares
 * the resulting 32-bit pixels with colours worked out straight from the DAC. A drawing test sets
 * the size, expands the palette and only then draws, because the buffer is made from the size that
 * the scaler reports. The sentinel shows both pixels left undrawn and writes beyond the picture.
 * Other tests look at the expanded palette and at the scaling steps without drawing, or sum shares
 * of white to measure how large each frame pixel comes out.
 */
#include "picture/frame_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/picture_shape.h"
#include "tests/support/patterned_frame.h"

namespace picture {
namespace {

using testing_support::patterned_dac;
using testing_support::patterned_frame;

// The expected pixel has red in bits 16 to 23, green in 8 to 15, blue in 0 to 7 and a zero top
// byte. Tests that compare with it therefore draw with a default PixelLayout, which has to give
// this same arrangement.
std::uint32_t xrgb(const machine::ColourEntry& e) {
  const machine::DisplayColour c = display_colour(e);
  return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
         c.blue;
}

// A drawing surface whose rows are longer than the picture by the padding, with one further pixel
// after the last row. All of it starts as 0xDEADBEEF, whose non-zero top byte no xrgb() result can
// have, so an untouched pixel is never mistaken for a drawn one.
struct Target {
  picture::PixelSize size;
  // Has to stay declared before pixels: members are initialised in declaration order, and the
  // buffer's length is computed from this one. A 333 x 201 picture with padding 3 has a pitch of
  // 336 and 336 x 201 + 1 = 67,537 pixels.
  int pitch_pixels;
  std::vector<std::uint32_t> pixels;
  Target(picture::PixelSize s, int padding)
      : size(s),
        pitch_pixels(s.width + padding),
        pixels(static_cast<std::size_t>(pitch_pixels * s.height + 1), 0xDEADBEEF) {}
  // There is no bounds check. An x from the width up to the pitch less one is valid and reads the
  // padding of that row.
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_pixels) +
                  static_cast<std::size_t>(x)];
  }
};

Target draw(picture::FrameScaler& scaler, const std::vector<std::uint8_t>& frame, int padding) {
  // The scaler's size has to be set before this, since the buffer is allocated from it.
  Target target(scaler.size(), padding);
  // The scaler takes its pitch in bytes, four for each 32-bit pixel, while Target counts in
  // pixels.
  scaler.draw(frame.data(), reinterpret_cast<std::uint8_t*>(target.pixels.data()),
              target.pitch_pixels * 4);
  return target;
}

TEST(ExpandPalette, UsesTheDacRuleAndTheHostLayout) {
  machine::Dac dac{};
  dac[1] = machine::ColourEntry{63, 0, 0};
  dac[2] = machine::ColourEntry{0, 1, 62};
  dac[3] = machine::ColourEntry{32, 31, 10};
  picture::FrameScaler scaler;
  // The layout gives the shifts of red, green and blue, then bits that are set in every colour;
  // black entry 0 therefore comes out as those bits alone.
  scaler.expand_palette(dac, picture::PixelLayout{16, 8, 0, 0xFF000000});
  EXPECT_EQ(scaler.colour(0), 0xFF000000U);
  EXPECT_EQ(scaler.colour(1), 0xFFFF0000U);
  EXPECT_EQ(scaler.colour(2), 0xFF0004FBU);                       // 1 -> 4, 62 -> 251
  EXPECT_EQ(scaler.colour(3), 0xFF827D28U);                       // 32 -> 130, 31 -> 125, 10 -> 40
  // Expanding again on the same scaler has to replace the earlier colours and fixed bits: entry 3
  // now has blue 0x28 at the top, red 0x82 at the bottom and a zero top byte.
  scaler.expand_palette(dac, picture::PixelLayout{0, 8, 16, 0});  // red lowest
  EXPECT_EQ(scaler.colour(3), 0x00287D82U);
}

// The parameter is the size to draw at. The plain TESTs of the same name below do not use this
// fixture; the parameterised tests are registered under the prefix "Sizes/", which keeps the two
// suites apart.
class ScaledPicture : public testing::TestWithParam<picture::PixelSize> {};

// Either way of scaling: every frame pixel's own colour at its centre.
TEST_P(ScaledPicture, ShowsEachFramePixelAtItsCentreAndStaysInBounds) {
  const picture::PixelSize size = GetParam();
  for (const picture::Scaling scaling : {picture::Scaling::nearest, picture::Scaling::sharp}) {
    SCOPED_TRACE(scaling == picture::Scaling::sharp ? "sharp" : "nearest");
    const std::vector<std::uint8_t> frame = patterned_frame();
    const machine::Dac dac = patterned_dac(0);
    picture::FrameScaler scaler;
    scaler.set_size(size, scaling);
    scaler.expand_palette(dac, picture::PixelLayout{});
    const int padding = 3;
    const Target target = draw(scaler, frame, padding);
    // A target smaller than the frame in either direction has no room for each frame pixel, so 200
    // x 150 and 1 x 1 get only the sentinel checks below.
    if (size.width >= machine::frame_width && size.height >= machine::frame_height) {
      for (int y = 0; y < machine::frame_height; ++y) {
        for (int x = 0; x < machine::frame_width; ++x) {
          // The centre (x + 1/2) x width / 320, kept in integers by doubling both parts. At width
          // 1000, x = 1 gives 3 x 1000 / 640 = 4, well inside that column's span of 3.125 to 6.25.
          const int tx = (2 * x + 1) * size.width / (2 * machine::frame_width);
          const int ty = (2 * y + 1) * size.height / (2 * machine::frame_height);
          ASSERT_EQ(target.at(tx, ty), xrgb(dac[frame[static_cast<std::size_t>(y * 320 + x)]]))
              << "frame pixel " << x << "," << y << " at " << tx << "," << ty;
        }
      }
    }
    // Every target pixel shows some frame colour; the padding is untouched.
    for (int ty = 0; ty < size.height; ++ty) {
      // Runs to the pitch and not to the width, so that the padding of each row is looked at too.
      for (int tx = 0; tx < target.pitch_pixels; ++tx) {
        if (tx >= size.width) {
          ASSERT_EQ(target.at(tx, ty), 0xDEADBEEF);
        } else {
          ASSERT_NE(target.at(tx, ty), 0xDEADBEEF);
        }
      }
    }
    // The one pixel after the last row's padding, which changes if drawing runs off the end.
    EXPECT_EQ(target.pixels.back(), 0xDEADBEEF);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScaledPicture,
                         testing::Values(picture::PixelSize{320, 200}, picture::PixelSize{960, 720},
                                         picture::PixelSize{1000, 750},
                                         picture::PixelSize{1440, 1080},
                                         picture::PixelSize{333, 201}, picture::PixelSize{200, 150},
                                         picture::PixelSize{1, 1}),
                         [](const testing::TestParamInfo<picture::PixelSize>& named) {
                           return std::to_string(named.param.width) + "x" +
                                  std::to_string(named.param.height);
                         });

TEST(ScaledPicture, RepeatsEachPixelExactlyAtWholeMultiples) {
  const std::vector<std::uint8_t> frame = patterned_frame();
  const machine::Dac dac = patterned_dac(5);
  picture::FrameScaler scaler;
  // No scaling is named, so this also covers the default one.
  scaler.set_size({1600, 1200});  // 5 across, 6 down
  scaler.expand_palette(dac, picture::PixelLayout{});
  const Target target = draw(scaler, frame, 0);
  for (int ty = 0; ty < 1200; ++ty) {
    for (int tx = 0; tx < 1600; ++tx) {
      // Integer division finds the source: target pixel 7,13 lies in frame column 1 and row 2,
      // which is index 2 x 320 + 1 = 641.
      ASSERT_EQ(target.at(tx, ty),
                xrgb(dac[frame[static_cast<std::size_t>(ty / 6 * 320 + tx / 5)]]))
          << tx << "," << ty;
    }
  }
}

// A part of a larger picture (one cut to its output) is, pixel for pixel,
// the same part of the whole picture drawn, either way of scaling, with
// parts that start on a mixed row or column and end anywhere.
TEST(ScaledPicture, APartIsTheSamePixelsAsTheWholePictureThere) {
  const std::vector<std::uint8_t> frame = patterned_frame();
  const machine::Dac dac = patterned_dac(3);
  // The size of the whole scaled picture, and the rectangle to draw of it, measured in that
  // picture's pixels.
  struct Part {
    picture::PixelSize picture;
    picture::PixelRect shown;
  };
  // At 1000 x 750 a frame pixel covers 3.125 x 3.75, so a part from 7,3 starts inside a frame
  // pixel both ways. The single pixel at 639,479 is the last of its picture, where no further
  // frame row or column follows.
  for (const Part& c : {Part{{1920, 1440}, {0, 180, 1920, 1080}},  // 1920 x 1080 filled
                        Part{{1440, 1080}, {160, 0, 1120, 1080}},  // 1120 x 1080 filled
                        Part{{1000, 750}, {7, 3, 333, 2}}, Part{{640, 480}, {639, 479, 1, 1}},
                        Part{{1366, 1025}, {0, 128, 1366, 768}}}) {
    for (const picture::Scaling scaling : {picture::Scaling::nearest, picture::Scaling::sharp}) {
      SCOPED_TRACE(std::to_string(c.picture.width) + "x" + std::to_string(c.picture.height) +
                   (scaling == picture::Scaling::sharp ? " sharp" : " nearest"));
      picture::FrameScaler whole;
      whole.set_size(c.picture, scaling);
      whole.expand_palette(dac, picture::PixelLayout{});
      const Target all = draw(whole, frame, 0);
      picture::FrameScaler cut;
      cut.set_size(c.picture, c.shown, scaling);
      cut.expand_palette(dac, picture::PixelLayout{});
      // A cut scaler reports the size of the part and not of the picture, which is what draw()
      // needs to allocate the right buffer.
      ASSERT_EQ(cut.size(), (picture::PixelSize{c.shown.width, c.shown.height}));
      const int padding = 2;
      const Target part = draw(cut, frame, padding);
      for (int y = 0; y < c.shown.height; ++y) {
        for (int x = 0; x < c.shown.width + padding; ++x) {
          if (x >= c.shown.width) {
            ASSERT_EQ(part.at(x, y), 0xDEADBEEF);
          } else {
            ASSERT_EQ(part.at(x, y), all.at(c.shown.x + x, c.shown.y + y)) << x << "," << y;
          }
        }
      }
      EXPECT_EQ(part.pixels.back(), 0xDEADBEEF);
    }
  }
}

// How many target pixels each frame column (across) or row (down) covers
// on screen, in fractions of a pixel where its edges are mixed: the frame
// is striped black and white, so every target pixel is a share of one
// white stripe, and a stripe's shares add up to its size. Each stripe is
// summed between the centres of its black neighbours, which are exact.
std::vector<double> frame_pixel_sizes(picture::PixelSize size, bool across) {
  const int stripes = across ? machine::frame_width : machine::frame_height;
  const int extent = across ? size.width : size.height;
  // The same centre formula as in the test above, for either direction.
  const auto centre = [&](int stripe) { return (2 * stripe + 1) * extent / (2 * stripes); };
  machine::Dac dac{};
  dac[1] = machine::ColourEntry{63, 63, 63};
  std::vector<double> sizes(static_cast<std::size_t>(stripes));
  // Two passes, even stripes white and then odd ones, so that each stripe is measured once while
  // both its neighbours are black.
  for (int white_parity = 0; white_parity < 2; ++white_parity) {
    std::vector<std::uint8_t> frame(machine::frame_bytes);
    for (int y = 0; y < machine::frame_height; ++y) {
      for (int x = 0; x < machine::frame_width; ++x) {
        frame[static_cast<std::size_t>(y) * machine::frame_width + static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>((across ? x : y) % 2 == white_parity ? 1 : 0);
      }
    }
    picture::FrameScaler scaler;
    scaler.set_size(size, picture::Scaling::sharp);
    scaler.expand_palette(dac, picture::PixelLayout{});
    const Target target = draw(scaler, frame, 0);
    for (int stripe = white_parity; stripe < stripes; stripe += 2) {
      // With 320 columns over 960 pixels, the centres of columns 0 and 2 are 1 and 7, so column 1
      // is summed from 2 to 6, around its own 3 to 5. The outermost stripes lack a neighbour and
      // are summed from or to the picture's edge.
      const int first = stripe == 0 ? 0 : centre(stripe - 1) + 1;
      const int last = stripe == stripes - 1 ? extent - 1 : centre(stripe + 1) - 1;
      double share = 0;
      for (int i = first; i <= last; ++i) {
        // The stripes do not vary along their length, so a single row or column of the target is
        // enough.
        const std::uint32_t pixel = across ? target.at(i, 0) : target.at(0, i);
        // White and black mix to a grey, so the lowest byte alone tells the share: 255 counts as
        // one whole pixel.
        share += static_cast<double>(pixel & 0xFFU) / 255.0;
      }
      sizes[static_cast<std::size_t>(stripe)] = share;
    }
  }
  return sizes;
}

class FramePixelSizes : public testing::TestWithParam<picture::PixelSize> {};

// At a desktop's size the picture is not a whole multiple of the frame in
// both directions, yet no frame pixel is shown larger than another.
TEST_P(FramePixelSizes, AreEvenAtADesktopsSize) {
  // The variable hides the namespace only for ordinary names. Before "::" the language considers
  // only namespaces and types, so picture::PixelSize still works on the next line.
  const picture::PixelRect picture = picture_rect(GetParam());
  const picture::PixelSize size{picture.width, picture.height};
  for (const bool across : {true, false}) {
    const std::vector<double> sizes = frame_pixel_sizes(size, across);
    const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
    const double expected = across ? static_cast<double>(size.width) / machine::frame_width
                                   : static_cast<double>(size.height) / machine::frame_height;
    // Repeating whole pixels would fail here: 1440 columns for 320 are 4.5 each, shown as some of
    // 4 and some of 5, a whole pixel apart.
    EXPECT_LT(*largest - *smallest, 0.125)
        << (across ? "columns" : "rows") << " of " << size.width << "x" << size.height;
    EXPECT_NEAR(*smallest, expected, 0.1);
    EXPECT_NEAR(*largest, expected, 0.1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FramePixelSizes,
    testing::Values(picture::PixelSize{1280, 1024}, picture::PixelSize{1920, 1080},
                    picture::PixelSize{960, 720}, picture::PixelSize{1366, 768},
                    picture::PixelSize{2560, 1440}),
    [](const testing::TestParamInfo<picture::PixelSize>& named) {
      return std::to_string(named.param.width) + "x" + std::to_string(named.param.height);
    });

// Where a frame pixel's edge falls between two target pixels, only that
// target pixel mixes the two colours; the rest show one of them exactly.
TEST(ScaledPicture, MixesColoursOnlyOnAFramePixelsEdge) {
  // None of these is a whole multiple of 200 rows (4.8, 5.4, 7.2 and 3.6 target pixels a row), so
  // mixed edges must occur.
  for (const int extent : {960, 1080, 1440, 720}) {
    const std::vector<picture::ScaleStep> steps =
        picture::scale_steps(extent, machine::frame_height, picture::Scaling::sharp);
    int mixed = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // A full weight would mean the next row alone, which has to be written as that row with
      // weight 0.
      ASSERT_LT(steps[i].next_weight, picture::scale_weight_one);
      if (steps[i].next_weight != 0) {
        ++mixed;
        // Mixing reads the row after the source, so that row has to exist; the last frame row can
        // only be shown unmixed.
        ASSERT_LT(steps[i].source + 1, machine::frame_height) << extent << " at " << i;
      }
      if (i > 0) {
        // The source stays or moves on by one row, so no frame row is skipped or returned to.
        ASSERT_GE(steps[i].source, steps[i - 1].source);
        ASSERT_LE(steps[i].source, steps[i - 1].source + 1);
      }
    }
    // At most two target pixels on each edge between frame rows.
    EXPECT_LE(mixed, 2 * (machine::frame_height - 1)) << extent;
    // A lower bound as well, or steps that never mix would pass.
    EXPECT_GE(mixed, machine::frame_height / 2) << extent;
  }
}

TEST(ScaledPicture, ADacChangeRecoloursWhatIsShown) {
  const std::vector<std::uint8_t> frame(machine::frame_bytes, 7);
  machine::Dac dac{};
  picture::FrameScaler scaler;
  scaler.set_size({640, 480});
  scaler.expand_palette(dac, picture::PixelLayout{});
  EXPECT_EQ(draw(scaler, frame, 0).at(100, 100), 0U);
  dac[7] = machine::ColourEntry{63, 63, 63};
  // Frame and size are left alone; expanding the palette again has to be enough to change the
  // colours of the next drawing.
  scaler.expand_palette(dac, picture::PixelLayout{});
  const Target after = draw(scaler, frame, 0);
  EXPECT_EQ(after.at(0, 0), 0xFFFFFFU);
  EXPECT_EQ(after.at(639, 479), 0xFFFFFFU);
}

}  // namespace
}  // namespace picture
