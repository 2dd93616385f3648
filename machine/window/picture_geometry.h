// How big the window is, and how far the picture is enlarged in it by whole
// pixels. Where in the window it goes is the picture's shape
// (machine/picture_shape.h).
#pragma once

#include "machine/picture_shape.h"

namespace machine::window {

// Where the picture goes is every display's rule.
using machine::picture_rect;
using machine::PixelRect;
using machine::PixelSize;

// The picture's size in square pixels at one whole step of magnification.
inline constexpr int square_pixel_width = 320;
inline constexpr int square_pixel_height = 240;

// The window's size at start: the largest whole multiple of 320 x 240 that
// fits within 80% of the desktop, and never below 640 x 480.
PixelSize default_window_size(PixelSize desktop);

// The largest whole multiples of 320 and 200 that fit within a picture of
// this size, at least 1 each: how far the picture is enlarged by repeating
// pixels before the last fraction is interpolated.
PixelSize whole_magnification(PixelSize picture);

}  // namespace machine::window
