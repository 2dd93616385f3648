#include "bench/animation/flash_meter.h"

#include <gtest/gtest.h>

#include <vector>

namespace bench_flash {
namespace {

// Colours with their relative luminance and red measure, worked by hand
// from the 8-bit levels the display shows.
enum Colour : std::uint8_t {
  black,       // 0
  white,       // 1
  dim_grey,    // 16 -> 65: 0.053, less than a transition from black
  grey,        // 32 -> 130: 0.223
  red,         // 63, 0, 0: 0.213; red measure 320
  near_white,  // 58 -> 235: 0.831, too bright for a flash with white
  dark_red,    // 20 -> 81: red measure 26.3, over 20; luminance 0.017
  darker_red,  // 15 -> 61: red measure 14.9, under 20
};

machine::Dac test_dac() {
  machine::Dac dac{};
  const auto grey_level = [](std::uint8_t v) { return machine::ColourEntry{v, v, v}; };
  dac[white] = grey_level(63);
  dac[dim_grey] = grey_level(16);
  dac[grey] = grey_level(32);
  dac[red] = {63, 0, 0};
  dac[near_white] = grey_level(58);
  dac[dark_red] = {20, 0, 0};
  dac[darker_red] = {15, 0, 0};
  return dac;
}

// Ten frames in bands of rows, frame n (from 1) showing:
//   rows   0- 29  black, white, black, ...      a flash every two frames
//   rows  30- 99  black, dim grey, grey, dim grey, black, ...: a change
//                 over two frames that makes one transition (frames 3, 7
//                 brighter; 4, 8 darker)
//   rows 100-149  red, black, red, ...          general and red
//   rows 150-179  white, near white, ...         none: the darker is >= 0.80
//   rows 180-189  dark red, black, ...           red only
//   rows 190-199  darker red, black, ...         neither
std::vector<std::vector<std::uint8_t>> test_frames() {
  const std::uint8_t gradual[] = {black, dim_grey, grey, dim_grey};
  std::vector<std::vector<std::uint8_t>> frames;
  for (int n = 1; n <= 10; ++n) {
    const bool odd = n % 2 == 1;
    std::vector<std::uint8_t> frame(machine::frame_bytes);
    for (int y = 0; y < machine::frame_height; ++y) {
      std::uint8_t c = 0;
      if (y < 30) {
        c = odd ? black : white;
      } else if (y < 100) {
        c = gradual[(n - 1) % 4];
      } else if (y < 150) {
        c = odd ? red : black;
      } else if (y < 180) {
        c = odd ? white : near_white;
      } else if (y < 190) {
        c = odd ? dark_red : black;
      } else {
        c = odd ? darker_red : black;
      }
      std::fill_n(frame.begin() + y * machine::frame_width, machine::frame_width, c);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

TEST(FlashWindow, IsTheFramesShownWithinOneSecond) {
  EXPECT_EQ(frames_per_second_window(1), 71);  // 70 periods of 14.27 ms: 0.999 s
  EXPECT_EQ(frames_per_second_window(2), 36);
}

TEST(FlashMeter, CountsTheHandWorkedStretch) {
  // Two fields, the top half and the bottom half; a one-second window and
  // one of four frames.
  FlashMeter meter({{320, 100}}, {71, 4}, 100);
  const machine::Dac dac = test_dac();
  for (const auto& frame : test_frames()) {
    meter.add_frame(frame.data(), dac);
  }
  const std::vector<PaceFigures> paces = meter.figures();
  ASSERT_EQ(paces.size(), 2U);
  ASSERT_EQ(paces[0].fields.size(), 1U);
  const FieldFigures& second = paces[0].fields[0];
  // Top half: frame 2 brighter (30 %), 3 brighter (70 % against 30 %
  // darker: no change of direction), 4 darker (70 %), 5 darker again, 6
  // brighter, 7 brighter, 8 darker, 9 darker, 10 brighter: 5 transitions.
  // Bottom half: 50 % at every frame from 2 to 10: 9 transitions, 4.5
  // flashes, and the red (60 %) likewise; the top has none of red.
  EXPECT_EQ(second.general.flashes_per_second, 4.5);
  EXPECT_EQ(second.general.field_y, 100);
  EXPECT_EQ(second.general.first_frame, 1);
  EXPECT_EQ(second.general.last_frame, 10);
  EXPECT_EQ(second.general.share_of_fields_over_limit, 0.5);
  EXPECT_EQ(second.red.flashes_per_second, 4.5);
  EXPECT_EQ(second.red.field_y, 100);
  EXPECT_EQ(second.red.share_of_fields_over_limit, 0.5);
  EXPECT_DOUBLE_EQ(second.largest_share_at_once, 0.7);
  EXPECT_EQ(second.largest_share_frame, 3);
  // A pixel of the black and white rows: 9 transitions.
  EXPECT_EQ(paces[0].pixel_general_flashes_per_second, 4.5);
  EXPECT_EQ(paces[0].pixel_red_flashes_per_second, 4.5);
  // Four frames: at most 4 transitions of the bottom half (2 flashes); in
  // the top half's 2, 4, 6, 8, 10 only 2.
  const FieldFigures& short_window = paces[1].fields[0];
  EXPECT_EQ(short_window.general.flashes_per_second, 2.0);
  EXPECT_EQ(short_window.general.first_frame, 2);
  EXPECT_EQ(short_window.general.last_frame, 5);
  EXPECT_EQ(short_window.general.share_of_fields_over_limit, 0.0);
  EXPECT_EQ(paces[1].pixel_general_flashes_per_second, 2.0);
}

TEST(FlashMeter, LeavesOutAFieldWithLessThanAQuarterOfItFlashing) {
  // Fields of 50 rows: at row 0 the black and white band is 60 % (4.5
  // flashes); at 50 only the gradual band (2); at 100 all red (4.5, red
  // 4.5); at 150 the dark red band makes red transitions in 20 % of it,
  // under the area limit, and the rest none.
  FlashMeter meter({{320, 50}}, {71}, 50);
  const machine::Dac dac = test_dac();
  for (const auto& frame : test_frames()) {
    meter.add_frame(frame.data(), dac);
  }
  const FieldFigures field = meter.figures()[0].fields[0];
  EXPECT_EQ(field.general.flashes_per_second, 4.5);
  EXPECT_EQ(field.general.share_of_fields_over_limit, 0.5);
  EXPECT_EQ(field.red.flashes_per_second, 4.5);
  EXPECT_EQ(field.red.share_of_fields_over_limit, 0.25);
}

// Two colours shown in turn over the whole picture, frame by frame: the red
// flashes a second of the picture and of a pixel. A red transition needs a
// change of more than 20 in (R - G - B) x 320 and a saturated red on at least
// one side of it.
TEST(FlashMeter, CountsARedTransitionOnlyWithASaturatedRedAndARealChange) {
  struct Case {
    machine::ColourEntry one;
    machine::ColourEntry other;
    double red_flashes;
  };
  const Case cases[] = {
      // Neighbours on the way to red with half green: the first is a
      // saturated red (R / (R + G + B) 0.811, measure 22.3), the second just
      // not (0.792, 23.6). The measure hardly changes; taking it as 0 where
      // the colour is not saturated would see a change of 22.3 every frame.
      {{21, 10, 0}, {22, 11, 0}, 0.0},
      // Full red and yellow: from a saturated red, a change of 320.
      {{63, 0, 0}, {63, 63, 0}, 4.5},
      // Orange (0.735, measure 204) and black: a large change, but neither
      // is a saturated red.
      {{63, 40, 0}, {0, 0, 0}, 0.0},
  };
  for (const Case& c : cases) {
    machine::Dac dac{};
    dac[1] = c.one;
    dac[2] = c.other;
    FlashMeter meter({{320, 200}}, {71}, 100);
    for (int n = 1; n <= 10; ++n) {
      const std::vector<std::uint8_t> frame(machine::frame_bytes, n % 2 == 1 ? 1 : 2);
      meter.add_frame(frame.data(), dac);
    }
    const PaceFigures pace = meter.figures()[0];
    EXPECT_EQ(pace.fields[0].red.flashes_per_second, c.red_flashes)
        << int{c.one.red} << "," << int{c.one.green} << " / " << int{c.other.red} << ","
        << int{c.other.green};
    EXPECT_EQ(pace.pixel_red_flashes_per_second, c.red_flashes);
  }
}

}  // namespace
}  // namespace bench_flash
