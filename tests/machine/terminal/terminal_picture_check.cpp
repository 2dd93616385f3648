// Checks a screenshot of a terminal window that kestra1 draws in.
//
// Usage: terminal_picture_check SHOT.ppm X Y WIDTH HEIGHT CHECK [LATEST_FRAME]
//
// SHOT.ppm is a binary 8-bit PPM of the whole screen, the window at X, Y
// of WIDTH x HEIGHT, its background black. CHECK is one of:
//   exact       the picture (what is not black) is 4:3 and at the centre of
//               every one of its 320 x 200 pixels shows the colour of some
//               frame of the program, through the DAC
//   levels=N    the same, each component within N levels of the DAC's
//   dac-colours the picture is 4:3 and every sampled point shows exactly one
//               of the DAC's colours, many different ones
//   none        nothing of a picture is left: no colourful pixel at all
// Frames are tried from the first to LATEST_FRAME, by default a whole cycle.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "machine/front_end.h"
#include "tests/support/frame_search.h"
#include "tests/support/ppm_image.h"

namespace {

using Image = testing_support::PpmImage;
using testing_support::read_ppm;

// The largest difference of any component at the pixel centres, or -1 as
// soon as one is over the tolerance.
int worst_difference(const machine::FrameView& view, const Image& shot,
                     const test_support::PixelCentres& centres, int tolerance) {
  int worst = 0;
  for (int y = 0; y < machine::frame_height; ++y) {
    for (int x = 0; x < machine::frame_width; ++x) {
      const machine::ColourEntry& c = (*view.dac)[view.frame_memory[y * machine::frame_width + x]];
      const unsigned char* p = shot.at(centres.column[static_cast<std::size_t>(x)],
                                       centres.row[static_cast<std::size_t>(y)]);
      worst = std::max({worst, std::abs(p[0] - machine::expand_intensity(c.red)),
                        std::abs(p[1] - machine::expand_intensity(c.green)),
                        std::abs(p[2] - machine::expand_intensity(c.blue))});
      if (worst > tolerance) {
        return -1;
      }
    }
  }
  return worst;
}

bool colourful(const unsigned char* p) {
  return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 40;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr,
                 "usage: terminal_picture_check SHOT.ppm X Y WIDTH HEIGHT CHECK [LATEST]\n");
    return 2;
  }
  Image shot;
  if (!read_ppm(argv[1], &shot)) {
    std::fprintf(stderr, "terminal_picture_check: cannot read %s as an 8-bit binary PPM\n",
                 argv[1]);
    return 2;
  }
  const machine::PixelRect window{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                                  std::atoi(argv[5])};
  const std::string check = argv[6];
  if (window.x < 0 || window.y < 0 || window.x + window.width > shot.width ||
      window.y + window.height > shot.height) {
    std::fprintf(stderr, "terminal_picture_check: the window is not wholly on the screenshot\n");
    return 1;
  }

  if (check == "none") {
    long left = 0;
    for (int y = window.y; y < window.y + window.height; ++y) {
      for (int x = window.x; x < window.x + window.width; ++x) {
        left += colourful(shot.at(x, y)) ? 1 : 0;
      }
    }
    if (left != 0) {
      std::fprintf(stderr, "terminal_picture_check: %ld colourful pixels are left\n", left);
      return 1;
    }
    std::printf("nothing of the picture is left\n");
    return 0;
  }

  // The picture: the box around every pixel that is not black.
  machine::PixelRect picture{window.x + window.width, window.y + window.height, 0, 0};
  int right = -1;
  int bottom = -1;
  for (int y = window.y; y < window.y + window.height; ++y) {
    for (int x = window.x; x < window.x + window.width; ++x) {
      const unsigned char* p = shot.at(x, y);
      if ((p[0] | p[1] | p[2]) != 0) {
        picture.x = std::min(picture.x, x);
        picture.y = std::min(picture.y, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) {
    std::fprintf(stderr, "terminal_picture_check: the window is black\n");
    return 1;
  }
  picture.width = right + 1 - picture.x;
  picture.height = bottom + 1 - picture.y;
  const double aspect = static_cast<double>(picture.width) / picture.height;
  std::printf("picture %dx%d at %d,%d in the window, %.4f of 4:3\n", picture.width, picture.height,
              picture.x - window.x, picture.y - window.y, aspect * 3 / 4);
  // Whole cells come within a cell's height of 4:3; 2% covers that for any
  // picture at least 10 rows high.
  if (std::abs(aspect * 3 / 4 - 1) > 0.02) {
    std::fprintf(stderr, "terminal_picture_check: the picture is not 4:3\n");
    return 1;
  }

  const test_support::PixelCentres centres = test_support::pixel_centres(picture);
  const long latest_frame = argc == 8 ? std::min(std::atol(argv[7]), test_support::cycle_frames)
                                      : test_support::cycle_frames;
  int tolerance = -1;
  if (check == "exact") {
    tolerance = 0;
  } else if (check.starts_with("levels=")) {
    tolerance = std::atoi(check.c_str() + 7);
  } else if (check != "dac-colours") {
    std::fprintf(stderr, "terminal_picture_check: unknown check %s\n", check.c_str());
    return 2;
  }
  // The DAC as the last frame run left it; with no tolerance, one frame's.
  machine::Dac dac{};
  int worst = 0;
  const long matched = test_support::first_matching_frame(
      tolerance >= 0 ? latest_frame : 1, [&](const machine::FrameView& view) {
        dac = *view.dac;
        worst = tolerance >= 0 ? worst_difference(view, shot, centres, tolerance) : -1;
        return worst >= 0;
      });

  if (tolerance >= 0) {
    if (matched == 0) {
      std::fprintf(stderr,
                   "terminal_picture_check: the picture is none of the program's frames 1 to "
                   "%ld within %d levels\n",
                   latest_frame, tolerance);
      return 1;
    }
    std::printf("the picture is frame %ld at every pixel centre, within %d levels\n", matched,
                worst);
    return 0;
  }
  std::set<int> dac_colours;
  for (const machine::ColourEntry& c : dac) {
    dac_colours.insert(machine::expand_intensity(c.red) << 16 |
                       machine::expand_intensity(c.green) << 8 | machine::expand_intensity(c.blue));
  }
  std::set<int> seen;
  long off = 0;
  for (const int y : centres.row) {
    for (const int x : centres.column) {
      const unsigned char* p = shot.at(x, y);
      const int colour = p[0] << 16 | p[1] << 8 | p[2];
      if (dac_colours.count(colour) == 0) {
        ++off;
      } else {
        seen.insert(colour);
      }
    }
  }
  std::printf("%ld of %d sampled points are no DAC colour; %zu different DAC colours\n", off,
              machine::frame_bytes, seen.size());
  if (off != 0 || seen.size() < 64) {
    std::fprintf(stderr, "terminal_picture_check: the cells are not in the DAC's colours\n");
    return 1;
  }
  return 0;
}
