#include "bench/animation/flash_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // Top half: its black and white rows, 30 % of it, make 9 transitions
  // (frames 2 to 10), 4.5 flashes, and its gradual rows (70 %) 4, at
  // frames 3, 4, 7 and 8; so more than a quarter of it flashes 4.5 times,
  // though its gradual rows outnumber the others at the frames they change
  // in. Bottom half: 50 % at every frame from 2 to 10: 9 transitions, 4.5
  // flashes, and the red (60 %) likewise; the top has none of red. Both
  // reach 4.5 at frame 10, the top one first in the order they are tried.
  EXPECT_EQ(second.general.flashes_per_second, 4.5);
  EXPECT_EQ(second.general.field_y, 0);
  EXPECT_EQ(second.general.first_frame, 1);
  EXPECT_EQ(second.general.last_frame, 10);
  EXPECT_DOUBLE_EQ(second.general.most_of_a_field_over_limit, 0.5);
  EXPECT_EQ(second.general.share_of_fields_over_limit, 1.0);
  EXPECT_EQ(second.red.flashes_per_second, 4.5);
  EXPECT_EQ(second.red.field_y, 100);
  EXPECT_EQ(second.red.share_of_fields_over_limit, 0.5);
  EXPECT_DOUBLE_EQ(second.red.most_of_a_field_over_limit, 0.6);
  EXPECT_DOUBLE_EQ(second.largest_share_at_once, 0.7);
  EXPECT_EQ(second.largest_share_frame, 3);
  // A pixel of the black and white rows: 9 transitions.
  EXPECT_EQ(paces[0].pixel_general_flashes_per_second, 4.5);
  EXPECT_EQ(paces[0].pixel_red_flashes_per_second, 4.5);
  // Four frames: at most 4 transitions (2 flashes), first in frames 2 to
  // 5, by the top half's black and white rows; never over the limit.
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

// Black and white in bands of rows, each band's pixels turning at the frames
// given (1 to 10): the area that flashes in the same second is what counts,
// whether its pixels turn together, a frame apart or against each other, and
// bands that each flash slowly in turn are not one fast flash.
TEST(FlashMeter, CountsTheAreaThatFlashesWithinTheSameSecond) {
  struct Band {
    int rows;
    // The frames it changes colour at, from white before frame 1: a change
    // at frame 1 only makes it start black.
    std::vector<int> turns;
  };
  struct Case {
    const char* what;
    std::vector<Band> bands;
    double flashes;
    double over_limit;  // of the field, flashing more than 3 times
  };
  const std::vector<int> every_frame = {2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Case cases[] = {
      // 15 % and 15 % a frame later: 9 and 8 transitions, 30 % over.
      {"a frame apart", {{30, every_frame}, {30, {3, 4, 5, 6, 7, 8, 9, 10}}, {140, {}}}, 4.0, 0.3},
      // Top half white to black as the bottom goes black to white, and
      // back: a coarse pattern changing in turn, all of it flashing.
      {"against each other",
       {{100, every_frame}, {100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
       4.5,
       1.0},
      // Thirds taking turns (the middle one starting black): at every frame
      // a third of the field changes, darker and brighter by turns, a fast
      // flash if the thirds were one; but each pixel changes only 3 times.
      {"in turn", {{66, {2, 5, 8}}, {67, {1, 3, 6, 9}}, {67, {4, 7, 10}}}, 1.5, 0.0},
  };
  machine::Dac dac{};
  dac[1] = {63, 63, 63};
  for (const Case& c : cases) {
    FlashMeter meter({{320, 200}}, {71}, 100);
    for (int n = 1; n <= 10; ++n) {
      std::vector<std::uint8_t> frame(machine::frame_bytes);
      int row = 0;
      for (const Band& band : c.bands) {
        // Frame 1 is white, unless the band turns at frame 1 (black then).
        const auto turned =
            std::count_if(band.turns.begin(), band.turns.end(), [&](int t) { return t <= n; });
        const std::uint8_t colour = turned % 2 == 0 ? 1 : 0;
        std::fill_n(frame.begin() + row * machine::frame_width, band.rows * machine::frame_width,
                    colour);
        row += band.rows;
      }
      meter.add_frame(frame.data(), dac);
    }
    const Worst general = meter.figures()[0].fields[0].general;
    EXPECT_EQ(general.flashes_per_second, c.flashes) << c.what;
    EXPECT_DOUBLE_EQ(general.most_of_a_field_over_limit, c.over_limit) << c.what;
  }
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
