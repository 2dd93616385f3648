// The sixel encoder, the redefined palette, the picture's place in pixels
// and the choice of mode.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "front_ends/terminal/colour_codes.h"
#include "front_ends/terminal/picture_mode.h"
#include "front_ends/terminal/pixel_layout.h"
#include "front_ends/terminal/sixel_encoder.h"
#include "machine/display.h"
#include "test_frame.h"

namespace front_ends::terminal {
namespace {

using testing_support::Frame;
using testing_support::patterned_frame;

// What a sixel terminal draws from one image: register numbers per pixel,
// and the registers' colours in percent.
struct SixelPicture {
  int width = 0;
  int height = 0;
  // Row by row from the top left. A pixel that no sixel bit reached stays -1, which no register
  // number equals, so a gap in the drawing fails a comparison with the frame.
  std::vector<int> pixels;
  // Holds just the registers some image has defined, so its size counts the definitions seen.
  std::map<int, std::array<int, 3>> registers;
  [[nodiscard]] int at(int x, int y) const {
    const int index = y * width + x;
    return pixels[static_cast<std::size_t>(index)];
  }
};

// Leaves i on the first character that is no digit. With no digit there it returns 0 and i stays
// put, so the callers step over each separator themselves.
int read_number(const std::string& s, std::size_t& i) {
  int v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
  }
  return v;
}

// Plays the terminal for one image: command bytes move the cursor or choose a colour, and data
// bytes set pixels. The caller passes in the registers that earlier images left behind and gets
// them back with this image's definitions added, so a run of images can be decoded one after
// another.
SixelPicture decode_sixel(const std::string& out, std::map<int, std::array<int, 3>> registers) {
  SixelPicture p;
  p.registers = std::move(registers);
  // Whatever comes before the DCS, such as the cursor move, is skipped. The 'q' ends the DCS
  // parameters, and the raster attributes, "1;1;width;height after a double quote, must follow it
  // at once.
  std::size_t i = out.find("\x1bP");
  i = out.find('q', i) + 1;
  EXPECT_EQ(out[i], '"');
  ++i;
  read_number(out, i);
  ++i;
  read_number(out, i);
  ++i;
  p.width = read_number(out, i);
  ++i;
  p.height = read_number(out, i);
  const int pixels = p.width * p.height;
  p.pixels.assign(static_cast<std::size_t>(pixels), -1);
  int x = 0;
  int band = 0;
  int colour = 0;
  // The data contain no escape character, so the first one met is the start of the closing ST.
  while (i < out.size() && out[i] != '\x1b') {
    const char c = out[i];
    int count = 1;
    if (c == '#') {
      ++i;
      colour = read_number(out, i);
      // A number alone selects a register; a semicolon after it means that the register is defined
      // as well. In "#9;2;2;3;5" the register is 9, the next 2 is the colour format, and the loop
      // steps over one semicolon before each of 2, 3 and 5.
      if (out[i] == ';') {
        ++i;
        read_number(out, i);  // 2: RGB in percent
        std::array<int, 3> rgb{};
        for (int& v : rgb) {
          ++i;
          v = read_number(out, i);
        }
        p.registers[colour] = rgb;
      }
      continue;
    }
    // Back to the left edge of the same six rows, so that the next colour can be laid over the
    // ones already drawn there.
    if (c == '$') {
      x = 0;
      ++i;
      continue;
    }
    if (c == '-') {
      x = 0;
      band += 6;
      ++i;
      continue;
    }
    // A repeat count applies to the one data byte after it: "!12~" leaves count at 12 and i on the
    // '~', which is then drawn as twelve columns.
    if (c == '!') {
      ++i;
      count = read_number(out, i);
    }
    // A data byte is '?' plus six bits for one column of the band, the lowest bit at the top: '@'
    // gives 1, the top row alone, and '~' gives 63, all six rows. A clear bit leaves the pixel as
    // an earlier colour set it.
    const int bits = out[i] - '?';
    for (int n = 0; n < count; ++n, ++x) {
      for (int k = 0; k < 6; ++k) {
        if ((bits >> k & 1) != 0) {
          // A bit outside the stated size fails the test, and the condition below keeps it from
          // being written outside the vector or into the next row.
          EXPECT_LT(x, p.width);
          EXPECT_LT(band + k, p.height);
          if (x < p.width && band + k < p.height) {
            const int index = (band + k) * p.width + x;
            p.pixels[static_cast<std::size_t>(index)] = colour;
          }
        }
      }
    }
    ++i;
  }
  return p;
}

// A picture at zero-based column 3 and row 1, which the encoder has to turn into the one-based
// cursor position 2;4. The cell's size is not filled in, so a test that wants bands of whole cells
// sets it itself.
PixelLayout sixel_layout(int width, int height) {
  PixelLayout l{};
  l.fits = true;
  l.left = 3;
  l.top = 1;
  l.width_px = width;
  l.height_px = height;
  return l;
}

struct ScaleCase {
  int width;
  int height;
};

class SixelScaleCase : public testing::TestWithParam<ScaleCase> {};

// Every pixel of the image shows the frame pixel under it, rows and columns
// repeated evenly, and every register holds its DAC colour.
TEST_P(SixelScaleCase, DrawsTheFrameScaledByRepeatingPixels) {
  const ScaleCase c = GetParam();
  SixelEncoder encoder;
  encoder.set_layout(sixel_layout(c.width, c.height));
  const Frame f = patterned_frame(3);
  std::string out;
  encoder.encode(f.view(), out);
  EXPECT_TRUE(out.starts_with("\x1b[2;4H\x1bP0;1;0q\"1;1;"));
  EXPECT_TRUE(out.ends_with("\x1b\\"));
  const SixelPicture p = decode_sixel(out, {});
  ASSERT_EQ(p.width, c.width);
  ASSERT_EQ(p.height, c.height);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      // Takes the frame pixel under the centre of the image pixel, in whole numbers. For a frame
      // 320 wide drawn 960 wide, x = 0, 1 and 2 give 320/1920, 960/1920 and 1600/1920, all 0, and
      // x = 3 gives 2240/1920, which is 1.
      const int fx = (2 * x + 1) * machine::frame_width / (2 * c.width);
      const int fy = (2 * y + 1) * machine::frame_height / (2 * c.height);
      ASSERT_EQ(p.at(x, y), f.memory[static_cast<std::size_t>(fy * machine::frame_width + fx)])
          << x << "," << y;
    }
  }
  // Each DAC entry needs its definition, so a register left out fails here even if no pixel uses
  // it.
  ASSERT_EQ(p.registers.size(), 256U);
  for (const auto& [index, rgb] : p.registers) {
    const machine::ColourEntry e = f.dac[static_cast<std::size_t>(index)];
    EXPECT_EQ(rgb, (std::array<int, 3>{sixel_percentage(e.red), sixel_percentage(e.green),
                                       sixel_percentage(e.blue)}));
  }
}

// Heights 200, 320 and 481 are no multiples of six, so their last band is only partly filled: 481
// is 80 bands and one row. The decoder reports a bit set below that row.
INSTANTIATE_TEST_SUITE_P(Sizes, SixelScaleCase,
                         testing::Values(ScaleCase{320, 200}, ScaleCase{960, 720},
                                         ScaleCase{427, 320}, ScaleCase{200, 150},
                                         ScaleCase{641, 481}));

// Sharing means that the terminal keeps its registers from image to image, so definitions need
// sending only when a colour differs from what was last sent. Without sharing, each image has to
// bring its own.
TEST(SixelEncoder, SetsSharedRegistersOnceAndAgainWhenTheDacChanges) {
  SixelEncoder encoder;
  encoder.set_layout(sixel_layout(320, 240));
  encoder.set_registers_shared(true);
  Frame f = patterned_frame(0);
  std::string first;
  encoder.encode(f.view(), first);
  std::string second_output;
  encoder.encode(f.view(), second_output);
  EXPECT_NE(first.find("#255;2;"), std::string::npos);
  // The text ";2;" occurs only in a register's definition: the cursor move, the DCS parameters and
  // the raster attributes for this layout do not contain it.
  EXPECT_EQ(second_output.find(";2;"), std::string::npos);
  // The pixels are the same with the registers kept from the first image.
  const SixelPicture a = decode_sixel(first, {});
  // The second image defines nothing, so its decoder starts from the registers the first one left.
  const SixelPicture b = decode_sixel(second_output, a.registers);
  EXPECT_EQ(a.pixels, b.pixels);
  f.dac[9] = machine::ColourEntry{1, 2, 3};
  std::string third;
  encoder.encode(f.view(), third);
  // The first 2 after the register number is the RGB format. The DAC levels 1, 2 and 3 out of 63
  // follow as percentages: 1.6, 3.2 and 4.8 round to 2, 3 and 5.
  EXPECT_NE(third.find("#9;2;2;3;5"), std::string::npos);

  SixelEncoder private_registers;
  private_registers.set_layout(sixel_layout(320, 240));
  std::string again;
  private_registers.encode(f.view(), again);
  // Drops the first image, so that a definition found below can only come from the second.
  again.clear();
  private_registers.encode(f.view(), again);
  EXPECT_NE(again.find("#255;2;"), std::string::npos);
}

// With shared registers and the cells' size known, a frame is a few
// images, each its own DCS ... ST at the top of a cell and a whole number of
// cells and sixel rows high (all but the last), so an end or a question can
// come between them; together they draw the one image exactly.
TEST(SixelEncoder, DrawsAFrameInBandsOfWholeCells) {
  PixelLayout layout = sixel_layout(320, 240);
  layout.cell = CellSize{8, 16};
  SixelEncoder banded;
  banded.set_layout(layout);
  banded.set_registers_shared(true);
  // The reference has no cell size and no shared registers, so it comes out as a single image that
  // the bands are compared with.
  SixelEncoder whole;
  whole.set_layout(sixel_layout(320, 240));
  const Frame f = patterned_frame(5);
  std::string out;
  banded.encode(f.view(), out);
  std::string one;
  whole.encode(f.view(), one);
  const SixelPicture expected = decode_sixel(one, {});

  std::vector<std::string> images;
  // Cuts the output into pieces from a cursor move up to and including the two bytes of the ST.
  // The step to the next piece is at the end of the body, which searches on from behind that ST.
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;) {
    const std::size_t end = out.find("\x1b\\", at);
    ASSERT_NE(end, std::string::npos);
    images.push_back(out.substr(at, end + 2 - at));
    at = out.find("\x1b[", end + 2);
  }
  ASSERT_GE(images.size(), 2U);
  // The 240 rows hold five steps of 48, so at most four images means that some band takes more
  // than one step.
  ASSERT_LE(images.size(), 4U);
  std::map<int, std::array<int, 3>> registers;
  // The picture row at which the current band begins, the sum of the heights before it. Those
  // heights are multiples of 16, so dividing by 16 below is exact: a band at pixel 48 starts at
  // cursor row 1 + 1 + 3 = 5.
  int top_px = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string& image = images[i];
    // At the cell row where the band begins, in the picture's column.
    EXPECT_TRUE(image.starts_with("\x1b[" + std::to_string(layout.top + 1 + top_px / 16) + ";" +
                                  std::to_string(layout.left + 1) + "H\x1bP"))
        << i;
    EXPECT_EQ(image.find(";2;") != std::string::npos, i == 0) << "registers in image " << i;
    // Later images carry no definitions, so the registers are handed on from band to band as a
    // terminal would keep them.
    const SixelPicture band = decode_sixel(image, registers);
    registers = band.registers;
    ASSERT_EQ(band.width, 320);
    if (i + 1 < images.size()) {
      // 48 is the least common multiple of the cell's 16 rows and a sixel band's 6. Any other
      // height would end inside a cell or leave a sixel row partly filled.
      EXPECT_EQ(band.height % 48, 0) << i;
    }
    for (int y = 0; y < band.height; ++y) {
      for (int x = 0; x < band.width; ++x) {
        ASSERT_EQ(band.at(x, y), expected.at(x, top_px + y)) << x << "," << top_px + y;
      }
    }
    top_px += band.height;
  }
  // The heights add up to the whole picture, so no row is missing after the last band.
  EXPECT_EQ(top_px, 240);
  EXPECT_EQ(registers, expected.registers);
}

// A terminal turns a percentage back into 8 bits by rounding or by
// truncating; either way it comes within 2 levels of the DAC's colour.
TEST(SixelPercentage, ComesBackWithinTwoLevelsOfTheExpandedColour) {
  for (int v = 0; v < 64; ++v) {
    const int p = sixel_percentage(static_cast<std::uint8_t>(v));
    const int exact = machine::expand_intensity(static_cast<std::uint8_t>(v));
    // The first check rounds and the second truncates. For 3 percent, 765/100 comes back as 8 or
    // as 7, and both have to be near the expanded level.
    EXPECT_LE(std::abs((p * 255 + 50) / 100 - exact), 2) << v;
    EXPECT_LE(std::abs(p * 255 / 100 - exact), 2) << v;
  }
  EXPECT_EQ(sixel_percentage(0), 0);
  EXPECT_EQ(sixel_percentage(63), 100);
}

TEST(RedefinedPalette, SetsTheIndexedColoursInOneOsc4) {
  // Fewer than 256 colours, so the list's length decides where the sequence ends: the last index
  // is 199.
  std::vector<Rgb> colours(200, Rgb{0, 0, 0});
  colours[1] = Rgb{0, 0, 0xaa};
  colours[199] = display_colour(machine::ColourEntry{63, 31, 0});
  std::string out;
  append_palette_definition(colours, out);
  // One introducer at the start and one ST at the end, with index and colour pairs between them.
  // Only the separators join the pairs, so none follows the last colour.
  EXPECT_TRUE(out.starts_with("\x1b]4;0;rgb:00/00/00;1;rgb:00/00/aa;2;rgb:00/00/00;"));
  EXPECT_TRUE(out.ends_with(";199;rgb:ff/7d/00\x1b\\"));
}

TEST(RedefinedPalette, GivesBackWhatTheTerminalReportedOrItsDefaults) {
  std::array<TerminalColour, machine::dac_entries> reported;
  // The four digits of each channel must come back as reported; cutting them to two would change
  // the user's colours slightly.
  reported.fill(TerminalColour{true, 0x1111, 0x2222, 0x3333});
  const std::string back = palette_restore(reported);
  EXPECT_TRUE(back.starts_with("\x1b]4;0;rgb:1111/2222/3333;1;rgb:"));
  EXPECT_TRUE(back.ends_with(";255;rgb:1111/2222/3333\x1b\\"));
  // One entry without a reported colour is enough to give up the exact restore: the whole palette
  // is then reset with OSC 104 instead of being put back in part.
  reported[17] = TerminalColour{};
  EXPECT_EQ(palette_restore(reported), "\x1b]104\x1b\\");
}

// The terminal's size and cell go in; the picture's size and its zero-based place, all in cells,
// are expected back.
struct WholeCellCase {
  int columns;
  int rows;
  CellSize cell;
  int picture_columns;
  int picture_rows;
  int left;
  int top;
};

class WholeCellLayoutCase : public testing::TestWithParam<WholeCellCase> {};

TEST_P(WholeCellLayoutCase, FillsTheLargest43BlockOfCells) {
  const WholeCellCase c = GetParam();
  const PixelLayout l = layout_in_whole_cells(c.columns, c.rows, c.cell);
  ASSERT_TRUE(l.fits);
  EXPECT_EQ(l.columns, c.picture_columns);
  EXPECT_EQ(l.rows, c.picture_rows);
  EXPECT_EQ(l.left, c.left);
  EXPECT_EQ(l.top, c.top);
  // Whole cells seldom give 4:3 exactly, so one percent is allowed: 133 columns of 8 by 50 rows of
  // 16 are 1064 x 800, a ratio of 1.33.
  EXPECT_NEAR(static_cast<double>(l.width_px) / l.height_px, 4.0 / 3.0, 4.0 / 3.0 * 0.01);
}

// The picture is centred, and an odd cell left over goes to the right or the bottom: (200 - 133) /
// 2 is 33 and (60 - 15) / 2 is 22.
INSTANTIATE_TEST_SUITE_P(Terminals, WholeCellLayoutCase,
                         testing::Values(
                             // kitty's 8 x 17 cells in 80 x 24: 24 rows are 408 px, 68 columns 544.
                             WholeCellCase{80, 24, {8, 17}, 68, 24, 6, 0},
                             // 1:2 cells in a wide terminal: 8 x 16 in 200 x 50, 1064 x 800 px.
                             WholeCellCase{200, 50, {8, 16}, 133, 50, 33, 0},
                             // A narrow, tall terminal: the width decides, 40 columns = 400 px.
                             WholeCellCase{40, 60, {10, 20}, 40, 15, 0, 22}));

TEST(WholeCellLayout, SaysWhenTheTerminalIsTooSmall) {
  EXPECT_FALSE(layout_in_whole_cells(3, 1, {8, 16}).fits);
  EXPECT_FALSE(layout_in_whole_cells(0, 0, {8, 16}).fits);
}

TEST(PixelLayout, Fits43PixelsAboveTheLastRow) {
  // 80 x 24 cells of 6 x 13: 480 x 299 px above the last row.
  const PixelLayout l = layout_in_pixels(80, 24, {6, 13});
  ASSERT_TRUE(l.fits);
  // The height decides here: 23 rows of 13 are 299 px, and 299 * 4 / 3 is 398.7, rounded to 399.
  // Using all 480 px of width would need 360 px of height.
  EXPECT_EQ(l.height_px, 299);
  EXPECT_EQ(l.width_px, 399);
  EXPECT_LE(l.top + l.rows, 23);
  EXPECT_EQ(l.left, (80 - l.columns) / 2);
  // Width-bound: 40 x 60 cells of 10 x 20 -> 400 x 300.
  const PixelLayout w = layout_in_pixels(40, 60, {10, 20});
  EXPECT_EQ(w.width_px, 400);
  EXPECT_EQ(w.height_px, 300);
}

// The arguments are columns, rows, the cell the terminal answered, the window in pixels and the
// kernel's pixels; zero means not known. The kernel's 640 x 480 over 80 x 24 gives 8 x 20 and
// beats the answer. The window's 800 x 600 gives 10 x 25 and counts only without an answer. With
// nothing known the cell is 8 x 16.
TEST(CellSize, TakesTheKernelThenTheAnswerThenTheWindow) {
  EXPECT_EQ(cell_size_from(80, 24, {9, 18}, 0, 0, 640, 480), (CellSize{8, 20}));
  EXPECT_EQ(cell_size_from(80, 24, {9, 18}, 800, 600, 0, 0), (CellSize{9, 18}));
  EXPECT_EQ(cell_size_from(80, 24, {}, 800, 600, 0, 0), (CellSize{10, 25}));
  EXPECT_EQ(cell_size_from(80, 24, {}, 0, 0, 0, 0), (CellSize{8, 16}));
}

// Sizes a broken or hostile terminal reports: whatever they are, the cell is
// one a screen can hold and the picture in pixels is no larger than one.
struct ReportedSizeCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
  // must differ from case to case.
  const char* name;
  int columns;
  int rows;
  CellSize answered;
  int window_width_px;
  int window_height_px;
  int kernel_width_px;
  int kernel_height_px;
  CellSize expected;
};

class ReportedSizeCaseTest : public testing::TestWithParam<ReportedSizeCase> {};

TEST_P(ReportedSizeCaseTest, GivesACellAScreenHoldsAndAPictureNoLargerThanAScreen) {
  const ReportedSizeCase& c = GetParam();
  const CellSize cell = cell_size_from(c.columns, c.rows, c.answered, c.window_width_px,
                                       c.window_height_px, c.kernel_width_px, c.kernel_height_px);
  EXPECT_EQ(cell, c.expected);
  for (const PixelLayout& layout : {layout_in_pixels(c.columns, c.rows, cell),
                                    layout_in_whole_cells(c.columns, c.rows, cell)}) {
    // Refusing to draw is an accepted outcome; the bounds apply only to a layout that says it
    // fits.
    if (!layout.fits) {
      continue;
    }
    EXPECT_LE(layout.width_px, max_screen_px);
    EXPECT_LE(layout.height_px, max_screen_px);
    EXPECT_LE(layout.left + layout.columns, c.columns);
    EXPECT_LE(layout.top + layout.rows, c.rows);
  }
  // The largest sixel picture is drawn, in about a screen's worth of bytes.
  SixelEncoder sixel;
  // The layout is handed over even when it does not fit, so the limit of 64 MiB holds for that
  // case too.
  sixel.set_layout(layout_in_pixels(c.columns, c.rows, cell));
  std::string out;
  sixel.encode(patterned_frame(1).view(), out);
  EXPECT_LT(out.size(), 64u << 20);
}

// The expected cells show which reports are passed over. Kernel pixels of 65535 over 2 columns
// would make a cell 32767 wide, so the answered 9 x 18 is taken instead. A cell 2000 wide in 10
// columns would need 20000 px and gives way to 8 x 16. The 16k screen is large but plausible, and
// its 15360/1920 by 8640/540 gives 8 x 16 by calculation.
INSTANTIATE_TEST_SUITE_P(
    Reports, ReportedSizeCaseTest,
    testing::Values(
        ReportedSizeCase{"cell_of_999999", 160, 60, {999999, 999999}, 0, 0, 0, 0, {8, 16}},
        ReportedSizeCase{"cell_of_65535", 160, 60, {65535, 65535}, 1280, 960, 0, 0, {8, 16}},
        ReportedSizeCase{"window_of_999999", 80, 24, {}, 999999, 999999, 0, 0, {8, 16}},
        ReportedSizeCase{
            "kernel_pixels_of_a_huge_screen", 2, 2, {9, 18}, 0, 0, 65535, 65535, {9, 18}},
        ReportedSizeCase{
            "cell_wider_than_a_screen_in_few_columns", 10, 10, {2000, 20}, 0, 0, 0, 0, {8, 16}},
        ReportedSizeCase{
            "the_most_cells_a_kernel_holds", 65535, 65535, {9, 18}, 0, 0, 0, 0, {8, 16}},
        ReportedSizeCase{"a_real_16k_screen", 1920, 540, {8, 16}, 0, 0, 15360, 8640, {8, 16}}),
    [](const testing::TestParamInfo<ReportedSizeCase>& named) {
      return std::string(named.param.name);
    });

// What the user asked for and what the terminal reported, with the mode that should follow. A null
// request or colorterm stands for a variable that is not set, and empty attributes for a terminal
// that never answered.
struct ModeCase {
  const char* name;
  const char* requested;
  bool kitty;
  bool shared_memory;
  // The numbers from the device attributes answer; 4 among them announces sixel graphics.
  std::vector<int> attributes;
  int registers;
  bool palette;
  const char* colorterm;
  PictureMode expected;
};

class ModeChoiceCase : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeChoiceCase, ChoosesTheBestTheTerminalOffers) {
  const ModeCase& c = GetParam();
  TerminalReport r;
  r.kitty_graphics = c.kitty;
  r.kitty_shared_memory = c.shared_memory;
  r.device_attributes_seen = !c.attributes.empty();
  r.device_attributes = c.attributes;
  r.sixel_registers = c.registers;
  // The colours and their count are filled together, as a terminal that answered for all 256
  // entries would leave them. Otherwise both keep their initial values.
  if (c.palette) {
    r.palette.fill(TerminalColour{true, 0, 0, 0});
    r.palette_entries_reported = 256;
  }
  EXPECT_EQ(choose_picture_mode(mode_request_from(c.requested), r, c.colorterm), c.expected)
      << c.name;
}

// Without a request kitty graphics come first, as PNG if shared memory is not offered, and sixel
// needs 256 registers: attribute 4 with only 16 falls back to cells. Cells use true colour if
// colorterm says so, then a palette that was reported, then the stock one. A known request wins
// over the report, so "sixel" holds without attribute 4, while "cells" still picks its colours
// from colorterm. An unknown word counts as no request.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ModeChoiceCase,
    testing::Values(
        ModeCase{"local_kitty",
                 nullptr,
                 true,
                 true,
                 {62},
                 0,
                 true,
                 "truecolor",
                 PictureMode::kitty_shared_memory},
        ModeCase{"remote_kitty",
                 nullptr,
                 true,
                 false,
                 {62},
                 0,
                 true,
                 "truecolor",
                 PictureMode::kitty_png},
        ModeCase{"vt340_xterm",
                 nullptr,
                 false,
                 false,
                 {63, 1, 4},
                 256,
                 true,
                 nullptr,
                 PictureMode::sixel},
        ModeCase{"sixel_with_16_registers",
                 nullptr,
                 false,
                 false,
                 {63, 4},
                 16,
                 true,
                 nullptr,
                 PictureMode::redefined_palette_cells},
        ModeCase{"plain_xterm",
                 nullptr,
                 false,
                 false,
                 {65, 1},
                 0,
                 true,
                 nullptr,
                 PictureMode::redefined_palette_cells},
        ModeCase{"truecolor_terminal",
                 nullptr,
                 false,
                 false,
                 {62},
                 0,
                 true,
                 "24bit",
                 PictureMode::true_colour_cells},
        ModeCase{"silent_terminal",
                 nullptr,
                 false,
                 false,
                 {},
                 0,
                 false,
                 nullptr,
                 PictureMode::stock_palette_cells},
        ModeCase{"forced_cells_in_kitty",
                 "cells",
                 true,
                 true,
                 {62},
                 0,
                 true,
                 "truecolor",
                 PictureMode::true_colour_cells},
        ModeCase{"forced_kitty_in_silence",
                 "kitty",
                 false,
                 false,
                 {},
                 0,
                 false,
                 nullptr,
                 PictureMode::kitty_png},
        ModeCase{"forced_sixel", "sixel", true, true, {62}, 0, false, nullptr, PictureMode::sixel},
        ModeCase{"unknown_request",
                 "ascii",
                 false,
                 false,
                 {63, 4},
                 256,
                 false,
                 nullptr,
                 PictureMode::sixel}),
    [](const testing::TestParamInfo<ModeCase>& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace front_ends::terminal
