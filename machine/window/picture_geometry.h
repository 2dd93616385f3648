// Where the 320 x 200 picture goes in a window, and how big the window is.
//
// A VGA monitor showed mode 13h's 200 lines over the same height as 240
// square pixels would take, so each pixel is 6:5 taller than wide and the
// picture is 4:3. It is placed as the largest 4:3 rectangle that fits the
// drawable area, centred, with black around it.
#pragma once

namespace machine::window {

inline constexpr int picture_aspect_width = 4;
inline constexpr int picture_aspect_height = 3;
// The picture's size in square pixels at one whole step of magnification.
inline constexpr int square_pixel_width = 320;
inline constexpr int square_pixel_height = 240;

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The largest 4:3 rectangle within a drawable area, centred. Empty for an
// empty area.
PixelRect picture_rect(PixelSize drawable);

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

}  // namespace machine::window
