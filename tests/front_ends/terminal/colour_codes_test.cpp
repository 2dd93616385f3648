/*
 * Checks the colour arithmetic and text parsing that the terminal output rests on. Fixed tables
 * pin known answers, and a sweep over a lattice of colours compares the chosen palette entry with
 * a search through entries 16 to 255. Colour reports are parsed into 16-bit channels, then written
 * back as a palette-setting sequence whose length must stay bounded. The tests share no state, so
 * they can run in any order.
 */
#include "front_ends/terminal/colour_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace front_ends::terminal {
namespace {

// Squared distance orders colours as the true distance would, and stays in whole numbers: at most
// 3 * 255 * 255 = 195,075.
int squared_distance(Rgb a, Rgb b) {
  const int dr = a.red - b.red;
  const int dg = a.green - b.green;
  const int db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

struct NearestCase {
  Rgb colour;
  int entry;
};

// Greys compete with the cube even for tinted colours: {48, 0, 0} is 1548 from entry 233 (18, 18,
// 18) but 2209 from entry 52 (95, 0, 0), so the grey wins.
const NearestCase nearest_cases[] = {
    {{0, 0, 0}, 16},        {{255, 255, 255}, 231}, {{255, 0, 0}, 196},     {{0, 255, 0}, 46},
    {{0, 0, 255}, 21},      {{95, 135, 175}, 67},   {{128, 128, 128}, 244}, {{8, 8, 8}, 232},
    {{238, 238, 238}, 255}, {{100, 100, 100}, 241}, {{47, 47, 47}, 236},    {{60, 0, 0}, 52},
    {{255, 128, 0}, 208},   {{12, 10, 11}, 232},    {{48, 0, 0}, 233},
};

TEST(NearestPalette256, GivesTheTableEntries) {
  for (const NearestCase& c : nearest_cases) {
    EXPECT_EQ(nearest_palette_256(c.colour), c.entry)
        << int{c.colour.red} << "," << int{c.colour.green} << "," << int{c.colour.blue};
  }
}

TEST(NearestPalette256, IsAsNearAsAnyEntry) {
  // Against every one of the 240 entries, over a lattice of colours.
  for (int r = 0; r < 256; r += 17) {
    for (int g = 0; g < 256; g += 15) {
      for (int b = 0; b < 256; b += 13) {
        const Rgb colour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                         static_cast<std::uint8_t>(b)};
        const int chosen =
            squared_distance(colour, palette_256_colour(nearest_palette_256(colour)));
        for (int i = 16; i < 256; ++i) {
          // Distances are compared, not entry numbers, so either of two equally near entries
          // passes.
          ASSERT_LE(chosen, squared_distance(colour, palette_256_colour(i)))
              << r << "," << g << "," << b << " against " << i;
        }
      }
    }
  }
}

// In the cube one step of blue adds 1, of green 6 and of red 36, hence 17, 22 and 52 after black
// at 16.
TEST(Palette256Colour, IsTheCubeAndTheGreys) {
  EXPECT_EQ(palette_256_colour(16), (Rgb{0, 0, 0}));
  EXPECT_EQ(palette_256_colour(17), (Rgb{0, 0, 95}));
  EXPECT_EQ(palette_256_colour(22), (Rgb{0, 95, 0}));
  EXPECT_EQ(palette_256_colour(52), (Rgb{95, 0, 0}));
  EXPECT_EQ(palette_256_colour(231), (Rgb{255, 255, 255}));
  EXPECT_EQ(palette_256_colour(232), (Rgb{8, 8, 8}));
  EXPECT_EQ(palette_256_colour(255), (Rgb{238, 238, 238}));
}

TEST(ColourDepth, FollowsColorterm) {
  struct Case {
    const char* colorterm;
    ColourDepth depth;
  };
  // The match is exact: upper case with a trailing space falls back to 256 colours, as do unset
  // and empty.
  const Case cases[] = {
      {"truecolor", ColourDepth::true_colour}, {"24bit", ColourDepth::true_colour},
      {nullptr, ColourDepth::palette_256},     {"", ColourDepth::palette_256},
      {"yes", ColourDepth::palette_256},       {"TRUECOLOR ", ColourDepth::palette_256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colour_depth_from_colorterm(c.colorterm), c.depth)
        << (c.colorterm ? c.colorterm : "(unset)");
  }
}

TEST(TerminalColour, ReadsTheColourTextsTerminalsReportInAnyLength) {
  const std::string sixty(60, 'f');
  struct Case {
    std::string text;
    TerminalColour colour;
  };
  // Short channels fill 16 bits by repeating their digits (8 gives 8888, 800 gives 8008); long
  // ones keep the leading four. Malformed texts must equal a default TerminalColour.
  const Case cases[] = {
      {"rgb:cdcd/0000/0000", {true, 0xcdcd, 0x0000, 0x0000}},
      {"rgb:f/8/0", {true, 0xffff, 0x8888, 0x0000}},
      {"rgb:ff/80/00", {true, 0xffff, 0x8080, 0x0000}},
      {"rgb:FFF/800/000", {true, 0xffff, 0x8008, 0x0000}},
      {"rgb:" + sixty + "/" + std::string(60, '0') + "/8" + std::string(59, '0'),
       {true, 0xffff, 0x0000, 0x8000}},
      {"rgb:ffff/0000", {}},
      {"rgb:ffff//0000", {}},
      {"rgb:ffff/0000/00g0", {}},
      {"rgb:ffff/0000/0000/", {}},
      {"#ff0000", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_terminal_colour(c.text), c.colour) << c.text;
  }
}

TEST(TerminalColour, IsGivenBackInItsShortFormHoweverLongItCame) {
  std::array<TerminalColour, machine::dac_entries> reported;
  const std::string long_text =
      "rgb:" + std::string(60, 'f') + "/" + std::string(60, '0') + "/" + std::string(60, 'f');
  reported.fill(parse_terminal_colour(long_text));
  const std::string back = palette_restore(reported);
  EXPECT_TRUE(back.starts_with("\x1b]4;0;rgb:ffff/0000/ffff;1;rgb:ffff/0000/ffff;"));
  // An entry takes at most 23 characters, so 256 of them need no more than 5,888, under the limit
  // of 6,144.
  EXPECT_LT(back.size(), 6u * 1024);
}

}  // namespace
}  // namespace front_ends::terminal
