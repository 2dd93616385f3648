/*
 * Works out the picture's place in a room entirely in integers: the side that limits it is taken
 * over, the other is derived from it.
 */
#include "picture/picture_shape.h"

namespace picture {

PixelRect picture_rect(PixelSize room) {
  if (room.width <= 0 || room.height <= 0) {
    return {};
  }
  constexpr long across = picture_aspect_width;
  constexpr long down = picture_aspect_height;
  PixelRect rect;
  // Compared in integers: width / height <= 4 / 3 means the width limits.
  if (room.width * down <= room.height * across) {
    rect.width = room.width;
    // Adding half the divisor rounds: 1366 across gives 8200 / 8 = 1025.
    rect.height = static_cast<int>((2 * room.width * down + across) / (2 * across));
  } else {
    rect.height = room.height;
    rect.width = static_cast<int>((2 * room.height * across + down) / (2 * down));
  }
  rect.x = (room.width - rect.width) / 2;
  rect.y = (room.height - rect.height) / 2;
  return rect;
}

}  // namespace picture
