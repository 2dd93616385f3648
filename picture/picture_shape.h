// The shape every display gives the picture.
//
// A VGA monitor showed mode 13h's 200 lines over the same height as 240
// square pixels would take, so each pixel is 6:5 taller than wide and the
// picture is 4:3. Each front-end places it as the largest 4:3 rectangle of
// the room it has, centred, with black around it.
#pragma once

namespace picture {

inline constexpr int picture_aspect_width = 4;
inline constexpr int picture_aspect_height = 3;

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

// The largest 4:3 rectangle within the room, centred (the odd pixel of the
// margins right and below). The side that limits it is the room's; the
// other is the whole number of pixels nearest 4:3 of it, halves up, which
// never exceeds the room. Empty for an empty room.
PixelRect picture_rect(PixelSize room);

}  // namespace picture
