// How big the window is, and how far the picture is enlarged in it by whole
// pixels. Where in the window it goes is the picture's shape
// (picture/picture_shape.h).
#pragma once

#include "picture/picture_shape.h"

namespace picture {

// The picture's size in square pixels at one whole step of magnification.
inline constexpr int square_pixel_width = 320;
inline constexpr int square_pixel_height = 240;

// The window's size at start: the largest whole multiple of 320 x 240 that
// fits within 80% of the desktop, and never below 640 x 480.
PixelSize default_window_size(PixelSize desktop);

// How far a picture of this size is enlarged by repeating pixels before
// the rest of the way is interpolated, so that every frame pixel comes out
// the same size on screen: in each direction the whole multiple of 320 or
// 200 nearest to the picture's size, which leaves the least to interpolate
// (up or down). Below twice the frame's size it is 1, and nothing is
// interpolated: one repeat leaves the interpolation a whole pixel wide,
// which would blur every pixel rather than its edges.
PixelSize whole_magnification(PixelSize picture);
// The same in one direction: picture_pixels showing frame_pixels.
int whole_magnification(int picture_pixels, int frame_pixels);

}  // namespace picture
