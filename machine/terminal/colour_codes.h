// How a DAC colour is named to the terminal: as 24-bit RGB where the
// terminal takes it; as the entry of the same index, where the terminal's
// 256 indexed colours are redefined to be the DAC's; else as the nearest
// entry of the stock 256-colour palette.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "machine/front_end.h"

namespace machine::terminal {

enum class ColourDepth { true_colour, palette_256, redefined_palette };

// The depth a terminal announces through COLORTERM (null: unset).
ColourDepth colour_depth_from_colorterm(const char* colorterm);

using Rgb = DisplayColour;

// The colours 16 to 255 of the 256-colour palette: a 6 x 6 x 6 cube and 24
// greys. Entries 0 to 15 are left out, since each terminal sets its own.
Rgb palette_256_colour(int index);
// The entry of 16 to 255 nearest to a colour (least squared distance).
int nearest_palette_256(Rgb colour);

// OSC 4 setting the indexed colours 0, 1, ... to `colours`.
void append_palette_definition(std::span<const Rgb> colours, std::string& out);
// What gives the indexed colours back: the values the terminal reported,
// where it reported every one (`reported` holds its "rgb:..." texts), else
// OSC 104, the terminal's own defaults.
std::string palette_restore(const std::array<std::string, dac_entries>& reported);

}  // namespace machine::terminal
