/*
 * Turns colours into palette entries and escape text, and the terminal's colour reports back into
 * numbers. The nearest-colour search covers entries 16 to 255, whose colours are worked out by
 * arithmetic. Defining and restoring a palette share one form, OSC 4 with pairs of index and rgb
 * text, and the restore depends on every entry having been reported. No state is kept between
 * calls.
 */
#include "front_ends/terminal/colour_codes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace front_ends::terminal {
namespace {

constexpr std::uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};
constexpr int cube_first = 16;
constexpr int grey_first = 232;
constexpr int grey_count = 24;

// Returns the level's index, and a tie keeps the lower one: 115 is 20 away from both 95 and 135,
// and gives 1.
int nearest_cube_level(std::uint8_t v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(v - cube_levels[i]) < std::abs(v - cube_levels[best])) {
      best = i;
    }
  }
  return best;
}

int squared_distance(Rgb a, Rgb b) {
  const int dr = a.red - b.red;
  const int dg = a.green - b.green;
  const int db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

ColourDepth colour_depth_from_colorterm(const char* colorterm) {
  if (colorterm != nullptr) {
    const std::string_view value = colorterm;
    if (value == "truecolor" || value == "24bit") {
      return ColourDepth::true_colour;
    }
  }
  return ColourDepth::palette_256;
}

// The index must be 16 or more. Entry 196 has n = 180, so level indexes 5, 0 and 0: full red. The
// greys run from 8 at entry 232 to 238 at 255.
Rgb palette_256_colour(int index) {
  if (index >= grey_first) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * (index - grey_first));
    return Rgb{level, level, level};
  }
  const int n = index - cube_first;
  return Rgb{cube_levels[n / 36], cube_levels[n / 6 % 6], cube_levels[n % 6]};
}

int nearest_palette_256(Rgb colour) {
  // The distance is a sum over the components and the cube a product of
  // levels, so the nearest cube colour is the nearest level in each.
  const int cube = cube_first + 36 * nearest_cube_level(colour.red) +
                   6 * nearest_cube_level(colour.green) + nearest_cube_level(colour.blue);
  // A grey can still be closer: for 128, 128, 128 the cube offers entry 102, 135 in each component
  // and a distance of 147, while grey 244 is exact. A tie stays with the cube.
  int best = cube;
  int best_distance = squared_distance(colour, palette_256_colour(cube));
  for (int i = grey_first; i < grey_first + grey_count; ++i) {
    const int d = squared_distance(colour, palette_256_colour(i));
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void append_palette_definition(std::span<const Rgb> colours, std::string& out) {
  constexpr char hex[] = "0123456789abcdef";
  out += "\x1b]4";
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb rgb = colours[i];
    out += ';';
    out += std::to_string(i);
    out += ";rgb:";
    for (const std::uint8_t level : {rgb.red, rgb.green, rgb.blue}) {
      out += hex[level >> 4];
      out += hex[level & 15];
      out += '/';
    }
    // Drops the slash after the last component: 255, 0, 128 becomes ff/00/80.
    out.pop_back();
  }
  out += "\x1b\\";
}

TerminalColour parse_terminal_colour(std::string_view text) {
  TerminalColour colour;
  if (!text.starts_with("rgb:")) {
    return colour;
  }
  text.remove_prefix(4);
  std::uint16_t* const components[] = {&colour.red, &colour.green, &colour.blue};
  for (std::size_t c = 0; c < 3; ++c) {
    // The last component takes all the text left, so a fourth one fails the digit test on its
    // slash.
    const std::size_t end = c < 2 ? text.find('/') : text.size();
    const std::string_view digits = text.substr(0, end);
    if (digits.empty() || end == std::string_view::npos ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
      return TerminalColour{};
    }
    // The leading 12 digits say all 16 bits can.
    double value = 0;
    // The largest value of as many digits sets the scale: 8 alone is 8 / 15 of 65535, which is
    // 34952, or 8888 in hex.
    double largest = 0;
    for (const char d : digits.substr(0, 12)) {
      const int v = d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10;
      value = value * 16 + v;
      largest = largest * 16 + 15;
    }
    *components[c] = static_cast<std::uint16_t>(std::lround(value / largest * 65535));
    // The last component has no slash after it, so the cut is held to the text's size.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  colour.reported = true;
  return colour;
}

std::string palette_restore(const std::array<TerminalColour, machine::dac_entries>& reported) {
  const bool whole = std::all_of(reported.begin(), reported.end(),
                                 [](const TerminalColour& colour) { return colour.reported; });
  // A single missing colour rules out the exact restore, since its entry would stay redefined.
  if (!whole) {
    return "\x1b]104\x1b\\";
  }
  constexpr char hex[] = "0123456789abcdef";
  std::string text = "\x1b]4";
  for (int i = 0; i < machine::dac_entries; ++i) {
    const TerminalColour& colour = reported[static_cast<std::size_t>(i)];
    text += ';';
    text += std::to_string(i);
    text += ";rgb:";
    for (const std::uint16_t level : {colour.red, colour.green, colour.blue}) {
      for (int shift = 12; shift >= 0; shift -= 4) {
        text += hex[(level >> shift) & 15];
      }
      text += '/';
    }
    text.pop_back();
  }
  text += "\x1b\\";
  return text;
}

}  // namespace front_ends::terminal
