// Checks a screenshot of a Plasma desktop that shows the wallpaper: the
// picture where the scaling puts it on the screen (wallpaper_layout.h),
// black around it, and at every pixel centre on the screen the colour of
// one frame of the program; except in one rectangle, where the desktop's
// icon is to be seen above it.
//
// Usage: wallpaper_check SHOT.ppm SCALING LATEST_FRAME [X Y WIDTH HEIGHT]
// Prints the frame shown and, given the rectangle, how many of the pixel
// centres inside it do not show the frame (the icon's).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front_ends/plasma/wallpaper_layout.h"
#include "machine/front_end.h"
#include "tests/support/frame_search.h"
#include "tests/support/ppm_image.h"

namespace {

using testing_support::PpmImage;

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  [[nodiscard]] bool holds(int px, int py) const {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
};

bool shows(const machine::FrameView& view, const unsigned char* p, int index) {
  const machine::DisplayColour c = machine::display_colour((*view.dac)[index]);
  return p[0] == c.red && p[1] == c.green && p[2] == c.blue;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 8) {
    std::fprintf(stderr, "usage: wallpaper_check SHOT.ppm SCALING LATEST_FRAME [X Y W H]\n");
    return 2;
  }
  PpmImage shot;
  if (!testing_support::read_ppm(argv[1], &shot)) {
    std::fprintf(stderr, "wallpaper_check: cannot read %s as an 8-bit binary PPM\n", argv[1]);
    return 2;
  }
  const auto scaling = front_ends::plasma::scaling_named(argv[2]);
  if (!scaling) {
    std::fprintf(stderr, "wallpaper_check: no scaling %s\n", argv[2]);
    return 2;
  }
  const long latest = std::min(std::atol(argv[3]), test_support::cycle_frames);
  Rect icon;
  if (argc == 8) {
    icon = {std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
  }
  const picture::PixelRect rect =
      front_ends::plasma::wallpaper_rect({shot.width, shot.height}, *scaling);
  std::printf("screen %dx%d: picture %dx%d at %d,%d\n", shot.width, shot.height, rect.width,
              rect.height, rect.x, rect.y);

  long not_black = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside =
          x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
      const unsigned char* p = shot.at(x, y);
      if (!inside && !icon.holds(x, y) && (p[0] | p[1] | p[2]) != 0) {
        ++not_black;
      }
    }
  }
  if (not_black != 0) {
    std::fprintf(stderr, "wallpaper_check: %ld pixels around the picture are not black\n",
                 not_black);
    return 1;
  }

  const test_support::PixelCentres centres = test_support::pixel_centres(rect);
  long icon_centres = 0;
  long icon_differs = 0;
  const long matched =
      test_support::first_matching_frame(latest, [&](const machine::FrameView& view) {
        icon_centres = 0;
        icon_differs = 0;
        for (int fy = 0; fy < machine::frame_height; ++fy) {
          const int y = centres.row[static_cast<std::size_t>(fy)];
          if (y < 0 || y >= shot.height) {
            continue;
          }
          for (int fx = 0; fx < machine::frame_width; ++fx) {
            const int x = centres.column[static_cast<std::size_t>(fx)];
            if (x < 0 || x >= shot.width) {
              continue;
            }
            const bool same =
                shows(view, shot.at(x, y), view.frame_memory[fy * machine::frame_width + fx]);
            if (icon.holds(x, y)) {
              ++icon_centres;
              icon_differs += same ? 0 : 1;
            } else if (!same) {
              return false;
            }
          }
        }
        return true;
      });
  if (matched == 0) {
    std::fprintf(stderr, "wallpaper_check: the picture is none of the program's frames 1 to %ld\n",
                 latest);
    return 1;
  }
  std::printf("frame %ld\n", matched);
  if (argc == 8) {
    std::printf("icon %ld of %ld\n", icon_differs, icon_centres);
  }
  return 0;
}
