// How a DAC colour is named to the terminal: as 24-bit RGB where the
// terminal takes it, else as the nearest entry of the 256-colour palette.
#pragma once

#include <cstdint>

#include "machine/front_end.h"

namespace machine::terminal {

enum class ColourDepth { true_colour, palette_256 };

// The depth a terminal announces through COLORTERM (null: unset).
ColourDepth colour_depth_from_colorterm(const char* colorterm);

using Rgb = DisplayColour;

// The colours 16 to 255 of the 256-colour palette: a 6 x 6 x 6 cube and 24
// greys. Entries 0 to 15 are left out, since each terminal sets its own.
Rgb palette_256_colour(int index);
// The entry of 16 to 255 nearest to a colour (least squared distance).
int nearest_palette_256(Rgb colour);

}  // namespace machine::terminal
