/*
 * Matches a setting's name exactly, case included, and leaves the geometry to place_picture; an
 * unknown name gives no value, so the caller chooses the fallback.
 */
#include "front_ends/plasma/wallpaper_layout.h"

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

picture::PixelRect wallpaper_rect(picture::PixelSize screen, Scaling scaling) {
  return picture::place_picture(screen, scaling).picture;
}

}  // namespace front_ends::plasma
