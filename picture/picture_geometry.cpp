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

namespace {

// The odd pixel of a margin goes right and below, as picture_rect puts it;
// of an overhang, left and above: either way the picture's centre is at
// the output's or half a pixel left of or above it.
PixelRect centred(PixelSize output, int width, int height) {
  const auto half_down = [](int difference) {
    return difference >= 0 ? difference / 2 : -((1 - difference) / 2);
  };
  return {half_down(output.width - width), half_down(output.height - height), width, height};
}

PixelRect covering_rect(PixelSize output) {
  constexpr long across = picture_aspect_width;
  constexpr long down = picture_aspect_height;
  // The side that is short of 4:3 is the output's; the other is the whole
  // number of pixels nearest 4:3 of it, halves up, and never short of the
  // output's.
  if (output.width * down >= output.height * across) {
    const auto height = static_cast<int>((2 * output.width * down + across) / (2 * across));
    return centred(output, output.width, std::max(height, output.height));
  }
  const auto width = static_cast<int>((2 * output.height * across + down) / (2 * down));
  return centred(output, std::max(width, output.width), output.height);
}

}  // namespace

PicturePlacement place_picture(PixelSize output, Placement placement) {
  if (output.width <= 0 || output.height <= 0) {
    return {};
  }
  switch (placement) {
    case Placement::fill:
      return {covering_rect(output), 0};
    case Placement::integer: {
      constexpr int block_width = whole_block_width * machine::frame_width;     // 1600
      constexpr int block_height = whole_block_height * machine::frame_height;  // 1200
      const int multiple = std::min(output.width / block_width, output.height / block_height);
      if (multiple >= 1) {
        return {centred(output, multiple * block_width, multiple * block_height), multiple};
      }
      break;
    }
    case Placement::fit:
      break;
  }
  return {picture_rect(output), 0};
}

ShownPart shown_part(PixelSize output, const PixelRect& picture) {
  const int left = std::max(picture.x, 0);
  const int top = std::max(picture.y, 0);
  const int right = std::min(picture.x + picture.width, output.width);
  const int bottom = std::min(picture.y + picture.height, output.height);
  if (right <= left || bottom <= top) {
    return {};
  }
  const int width = right - left;
  const int height = bottom - top;
  return {{left - picture.x, top - picture.y, width, height}, {left, top, width, height}};
}

}  // namespace picture
