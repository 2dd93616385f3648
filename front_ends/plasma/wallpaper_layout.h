// Where a wallpaper's picture goes on its screen, in the screen's own
// pixels: as large as the choice allows, always 4:3, always centred.
//
//   fit      the largest 4:3 rectangle within the screen, black around it
//            (the shape every display gives the picture)
//   fill     the smallest 4:3 rectangle that covers the screen, its
//            overhang cut off evenly on both sides
//   integer  the largest whole multiple of 320 x 240 within the screen,
//            black around it; on a screen smaller than 320 x 240, fit
#pragma once

#include <optional>
#include <string_view>

#include "picture/picture_shape.h"

namespace front_ends::plasma {

enum class Scaling { fit, fill, integer };

// The choice by the name the settings store ("fit", "fill", "integer").
std::optional<Scaling> scaling_named(std::string_view name);

// The picture's rectangle on a screen of this size; it reaches beyond the
// screen for fill. Empty for an empty screen.
picture::PixelRect wallpaper_rect(picture::PixelSize screen, Scaling scaling);

}  // namespace front_ends::plasma
