// How the picture is shown on a terminal: chosen once at start from what
// the terminal answered, or as KESTRA1_TERMINAL asks.
//
// The choice, best first: kitty graphics when the terminal answers its
// query (in shared memory when it can read this machine's, else as PNG);
// sixel when the device attributes list it and there are at least 256
// colour registers; cells otherwise. Cells are in 24-bit colour where
// COLORTERM says so, else in the terminal's 256 indexed colours redefined
// to the DAC's where the terminal reported all of them (so they can be
// given back), else in the nearest stock colours.
#pragma once

#include "front_ends/terminal/terminal_queries.h"

namespace front_ends::terminal {

enum class PictureMode {
  kitty_shared_memory,
  kitty_png,
  sixel,
  true_colour_cells,
  redefined_palette_cells,
  stock_palette_cells,
};

// KESTRA1_TERMINAL: "kitty", "sixel" or "cells"; anything else, or unset,
// leaves the choice to the terminal's answers.
enum class ModeRequest { automatic, kitty, sixel, cells };
ModeRequest mode_request_from(const char* value);

inline constexpr int min_sixel_registers = 256;

PictureMode choose_picture_mode(ModeRequest request, const TerminalReport& report,
                                const char* colorterm);

const char* picture_mode_name(PictureMode mode);

}  // namespace front_ends::terminal
