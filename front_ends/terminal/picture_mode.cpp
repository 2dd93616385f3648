/*
 * Settles on one way to show the picture from a request string, the terminal's report and the
 * COLORTERM text. A named request decides the family outright, while the automatic one tries the
 * families in order. Within kitty and cells the report still helps pick the variant.
 */
#include "front_ends/terminal/picture_mode.h"

#include <string_view>

#include "front_ends/terminal/colour_codes.h"

namespace front_ends::terminal {
namespace {

// COLORTERM is asked first, so the palette report matters only where 24-bit colour is not
// announced.
PictureMode cells_mode(const TerminalReport& report, const char* colorterm) {
  if (colour_depth_from_colorterm(colorterm) == ColourDepth::true_colour) {
    return PictureMode::true_colour_cells;
  }
  return report.whole_palette_reported() ? PictureMode::redefined_palette_cells
                                         : PictureMode::stock_palette_cells;
}

PictureMode kitty_mode(const TerminalReport& report) {
  return report.kitty_shared_memory ? PictureMode::kitty_shared_memory : PictureMode::kitty_png;
}

}  // namespace

// The match is exact and case-sensitive, so "Kitty" ends up automatic. Null is tested first
// because a string_view cannot be built from a null pointer.
ModeRequest mode_request_from(const char* value) {
  if (value == nullptr) {
    return ModeRequest::automatic;
  }
  const std::string_view v = value;
  if (v == "kitty") {
    return ModeRequest::kitty;
  }
  if (v == "sixel") {
    return ModeRequest::sixel;
  }
  if (v == "cells") {
    return ModeRequest::cells;
  }
  return ModeRequest::automatic;
}

// A named request skips the support checks: sixel is returned even if the report lists none.
PictureMode choose_picture_mode(ModeRequest request, const TerminalReport& report,
                                const char* colorterm) {
  switch (request) {
    case ModeRequest::kitty:
      return kitty_mode(report);
    case ModeRequest::sixel:
      return PictureMode::sixel;
    case ModeRequest::cells:
      return cells_mode(report, colorterm);
    case ModeRequest::automatic:
      break;
  }
  if (report.kitty_graphics) {
    return kitty_mode(report);
  }
  // Both must hold: sixel with 255 registers still falls through to cells.
  if (report.has_sixel() && report.sixel_registers >= min_sixel_registers) {
    return PictureMode::sixel;
  }
  return cells_mode(report, colorterm);
}

const char* picture_mode_name(PictureMode mode) {
  switch (mode) {
    case PictureMode::kitty_shared_memory:
      return "kitty graphics, shared memory";
    case PictureMode::kitty_png:
      return "kitty graphics, PNG";
    case PictureMode::sixel:
      return "sixel";
    case PictureMode::true_colour_cells:
      return "cells, 24-bit colour";
    case PictureMode::redefined_palette_cells:
      return "cells, redefined palette";
    case PictureMode::stock_palette_cells:
      return "cells, stock palette";
  }
  return "";
}

}  // namespace front_ends::terminal
