// How a DAC colour is named to the terminal: as 24-bit RGB where the
// terminal takes it; as the entry of the same index, where the terminal's
// 256 indexed colours are redefined to be the DAC's; else as the nearest
// entry of the stock 256-colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "machine/front_end.h"

namespace front_ends::terminal {

enum class ColourDepth { true_colour, palette_256, redefined_palette };

// The depth a terminal announces through COLORTERM (null: unset).
ColourDepth colour_depth_from_colorterm(const char* colorterm);

using Rgb = machine::DisplayColour;

// The colours 16 to 255 of the 256-colour palette: a 6 x 6 x 6 cube and 24
// greys. Entries 0 to 15 are left out, since each terminal sets its own.
Rgb palette_256_colour(int index);
// The entry of 16 to 255 nearest to a colour (least squared distance).
int nearest_palette_256(Rgb colour);

// OSC 4 setting the indexed colours 0, 1, ... to `colours`.
void append_palette_definition(std::span<const Rgb> colours, std::string& out);
// An indexed colour as a terminal reports it, 16 bits a component, the
// most an X colour text ("rgb:cdcd/0000/0000") carries.
struct TerminalColour {
  bool reported = false;
  std::uint16_t red = 0;
  std::uint16_t green = 0;
  std::uint16_t blue = 0;
  friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};

// Reads "rgb:R/G/B", each component one or more hex digits taken as a
// fraction of the largest value of that many ("f" and "ffff" are both full);
// any other text is no colour reported.
TerminalColour parse_terminal_colour(std::string_view text);

// What gives the indexed colours back: the colours the terminal reported,
// where it reported every one, written in their short form whatever form
// they came in, else OSC 104, the terminal's own defaults.
std::string palette_restore(const std::array<TerminalColour, machine::dac_entries>& reported);

}  // namespace front_ends::terminal
