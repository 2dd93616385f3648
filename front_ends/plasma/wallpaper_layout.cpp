#include "front_ends/plasma/wallpaper_layout.h"

#include <algorithm>

#include "picture/picture_geometry.h"

namespace front_ends::plasma {

std::optional<Scaling> scaling_named(std::string_view name) {
  if (name == "fit") {
    return Scaling::fit;
  }
  if (name == "fill") {
    return Scaling::fill;
  }
  if (name == "integer") {
    return Scaling::integer;
  }
  return std::nullopt;
}

namespace {

picture::PixelRect centred(picture::PixelSize screen, int width, int height) {
  // The odd pixel of a margin goes right and below, as picture_rect puts
  // it; of an overhang, left and above.
  const auto half_down = [](int difference) {
    return difference >= 0 ? difference / 2 : -((1 - difference) / 2);
  };
  return {half_down(screen.width - width), half_down(screen.height - height), width, height};
}

picture::PixelRect covering_rect(picture::PixelSize screen) {
  constexpr long across = picture::picture_aspect_width;
  constexpr long down = picture::picture_aspect_height;
  // The side that is short of 4:3 is the screen's; the other is the whole
  // number of pixels nearest 4:3 of it, halves up, which never falls short.
  if (screen.width * down >= screen.height * across) {
    const auto height = static_cast<int>((2 * screen.width * down + across) / (2 * across));
    return centred(screen, screen.width, std::max(height, screen.height));
  }
  const auto width = static_cast<int>((2 * screen.height * across + down) / (2 * down));
  return centred(screen, std::max(width, screen.width), screen.height);
}

}  // namespace

picture::PixelRect wallpaper_rect(picture::PixelSize screen, Scaling scaling) {
  if (screen.width <= 0 || screen.height <= 0) {
    return {};
  }
  switch (scaling) {
    case Scaling::fill:
      return covering_rect(screen);
    case Scaling::integer: {
      const int multiple = std::min(screen.width / picture::square_pixel_width,
                                    screen.height / picture::square_pixel_height);
      if (multiple >= 1) {
        return centred(screen, multiple * picture::square_pixel_width,
                       multiple * picture::square_pixel_height);
      }
      break;
    }
    case Scaling::fit:
      break;
  }
  return picture::picture_rect(screen);
}

}  // namespace front_ends::plasma
