// Where a wallpaper's picture goes on its screen, in the screen's own
// pixels: the placement every screen saver and wallpaper of the program
// uses (picture::place_picture: fit, fill, or whole blocks of 5n x 6n
// screen pixels a frame pixel), chosen by the name the settings store.
#pragma once

#include <optional>
#include <string_view>

#include "picture/picture_geometry.h"
#include "picture/picture_shape.h"

namespace front_ends::plasma {

using Scaling = picture::Placement;

// The choice by the name the settings store ("fit", "fill", "integer").
std::optional<Scaling> scaling_named(std::string_view name);

// The picture's rectangle on a screen of this size; it reaches beyond the
// screen for fill. Empty for an empty screen.
picture::PixelRect wallpaper_rect(picture::PixelSize screen, Scaling scaling);

}  // namespace front_ends::plasma
