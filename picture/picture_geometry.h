// How big the window is, how far the picture is enlarged in it by whole
// pixels, and where a screen saver or a wallpaper puts it on an output.
// Where in a window it goes is the picture's shape (picture/picture_shape.h).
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

// How a screen saver or a wallpaper fills an output, as wallpaper tools
// offer it; always 4:3 and centred.
//   fit      the largest 4:3 rectangle within the output, black around it
//            (picture_rect: the shape every display gives the picture)
//   fill     the smallest 4:3 rectangle that covers the output, its
//            overhang cut off evenly on both sides
//   integer  the largest picture in which every frame pixel is the same
//            whole block of screen pixels: 5n wide and 6n tall, the only
//            blocks that are 6:5 as a VGA monitor showed them, so the
//            picture is 1600n x 1200n; black around it. On an output
//            smaller than 1600 x 1200, fit.
enum class Placement { fit, fill, integer };

inline constexpr int whole_block_width = 5;  // screen pixels per frame pixel, at n = 1
inline constexpr int whole_block_height = 6;

struct PicturePlacement {
  // In the output's pixels, from its top left corner; beyond the output on
  // two sides for fill. Empty for an empty output.
  PixelRect picture;
  // For integer, n: each frame pixel is 5n x 6n screen pixels. 0 where the
  // picture is not a whole multiple (fit, fill, and integer's fallback).
  int whole_multiple = 0;
  friend bool operator==(const PicturePlacement&, const PicturePlacement&) = default;
};

PicturePlacement place_picture(PixelSize output, Placement placement);

// The part of the placed picture the output shows, in the picture's own
// pixels (for the scaler), and where it goes on the output.
struct ShownPart {
  PixelRect of_picture;
  PixelRect on_output;
  friend bool operator==(const ShownPart&, const ShownPart&) = default;
};
ShownPart shown_part(PixelSize output, const PixelRect& picture);

}  // namespace picture
