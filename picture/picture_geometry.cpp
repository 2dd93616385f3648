#include "picture/picture_geometry.h"

#include <algorithm>

#include "machine/front_end.h"

namespace picture {

PixelSize default_window_size(PixelSize desktop) {
  constexpr int smallest_multiple = 2;
  // 320k <= 0.8 w is 5 x 320k <= 4w, kept in integers.
  const int across = 4 * desktop.width / (5 * square_pixel_width);
  const int down = 4 * desktop.height / (5 * square_pixel_height);
  const int multiple = std::max(smallest_multiple, std::min(across, down));
  return {square_pixel_width * multiple, square_pixel_height * multiple};
}

int whole_magnification(int picture_pixels, int frame_pixels) {
  if (picture_pixels < 2 * frame_pixels) {
    return 1;
  }
  // Rounded to the nearest, a half going up: the smaller step down.
  return (2 * picture_pixels + frame_pixels) / (2 * frame_pixels);
}

PixelSize whole_magnification(PixelSize picture) {
  return {whole_magnification(picture.width, machine::frame_width),
          whole_magnification(picture.height, machine::frame_height)};
}

}  // namespace picture
