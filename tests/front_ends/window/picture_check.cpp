// Checks a screenshot of the kestra1 window against the frames the program
// computes: the picture must be the largest centred 4:3 rectangle of the
// window, black around it, and at the centre of every one of its 320 x 200
// pixels show the colour of some frame n, through the DAC.
//
// Usage: picture_check [--pointer] [--fill | --integer] SHOT.ppm WINDOW_X
//                      WINDOW_Y WINDOW_WIDTH WINDOW_HEIGHT [LATEST_FRAME]
// SHOT.ppm is a binary 8-bit PPM of the whole screen. Frames are tried from
// the first to LATEST_FRAME, by default a whole cycle of the phases.
// WINDOW_X and WINDOW_Y may be "find" where the window's place is not
// known (a compositor places it): on an otherwise black screen it is then
// where the rows and columns are that are not mostly black, which a
// pointer's cursor is too small to be. --pointer lets what differs lie
// within one spot of a pointer's size, as where a compositor draws its
// pointer over the window and puts it where it likes. --fill and --integer
// expect the picture placed so (picture::place_picture) instead of at the
// largest 4:3: filled, the frame pixels whose centres fall outside the
// window are not looked at.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "machine/front_end.h"
#include "picture/picture_geometry.h"
#include "picture/picture_shape.h"
#include "tests/support/frame_search.h"
#include "tests/support/ppm_image.h"

namespace {

using Image = testing_support::PpmImage;
using testing_support::read_ppm;

// Where the screenshot differs from what is expected: nowhere, or, where a
// pointer is allowed for, within one square of a pointer's size.
class Differences {
 public:
  explicit Differences(bool pointer_allowed) : pointer_allowed_(pointer_allowed) {}
  // False once the differences can no longer be a pointer.
  bool take(int x, int y) {
    if (!pointer_allowed_) {
      return false;
    }
    left_ = std::min(left_, x);
    right_ = std::max(right_, x);
    top_ = std::min(top_, y);
    bottom_ = std::max(bottom_, y);
    return right_ - left_ < pointer_extent && bottom_ - top_ < pointer_extent;
  }

 private:
  static constexpr int pointer_extent = 32;
  bool pointer_allowed_;
  int left_ = std::numeric_limits<int>::max();
  int right_ = std::numeric_limits<int>::min();
  int top_ = std::numeric_limits<int>::max();
  int bottom_ = std::numeric_limits<int>::min();
};

// Whether the frame shows at every pixel centre of the screenshot within
// `seen`, or differs only within one pointer's spot.
bool shown_at_centres(const machine::FrameView& view, const Image& shot,
                      const test_support::PixelCentres& centres, const picture::PixelRect& seen,
                      bool pointer_allowed) {
  Differences differences(pointer_allowed);
  for (int y = 0; y < machine::frame_height; ++y) {
    for (int x = 0; x < machine::frame_width; ++x) {
      const int cx = centres.column[static_cast<std::size_t>(x)];
      const int cy = centres.row[static_cast<std::size_t>(y)];
      if (cx < seen.x || cx >= seen.x + seen.width || cy < seen.y || cy >= seen.y + seen.height) {
        continue;
      }
      const machine::DisplayColour c =
          machine::display_colour((*view.dac)[view.frame_memory[y * machine::frame_width + x]]);
      const int sx = centres.column[static_cast<std::size_t>(x)];
      const int sy = centres.row[static_cast<std::size_t>(y)];
      const unsigned char* p = shot.at(sx, sy);
      if ((p[0] != c.red || p[1] != c.green || p[2] != c.blue) && !differences.take(sx, sy)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool pointer_allowed = argc > 1 && std::string(argv[1]) == "--pointer";
  if (pointer_allowed) {
    --argc;
    ++argv;
  }
  picture::Placement placement = picture::Placement::fit;
  if (argc > 1 && (std::string(argv[1]) == "--fill" || std::string(argv[1]) == "--integer")) {
    placement =
        std::string(argv[1]) == "--fill" ? picture::Placement::fill : picture::Placement::integer;
    --argc;
    ++argv;
  }
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "usage: picture_check [--pointer] [--fill | --integer] SHOT.ppm X Y WIDTH HEIGHT "
                 "[LATEST_FRAME]\n");
    return 2;
  }
  Image shot;
  if (!read_ppm(argv[1], &shot)) {
    std::fprintf(stderr, "picture_check: cannot read %s as an 8-bit binary PPM\n", argv[1]);
    return 2;
  }
  const picture::PixelSize window{std::atoi(argv[4]), std::atoi(argv[5])};
  int wx = std::atoi(argv[2]);
  int wy = std::atoi(argv[3]);
  if (std::string(argv[2]) == "find" && std::string(argv[3]) == "find") {
    std::vector<int> lit_in_column(static_cast<std::size_t>(shot.width));
    std::vector<int> lit_in_row(static_cast<std::size_t>(shot.height));
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const unsigned char* p = shot.at(x, y);
        if ((p[0] | p[1] | p[2]) != 0) {
          ++lit_in_column[static_cast<std::size_t>(x)];
          ++lit_in_row[static_cast<std::size_t>(y)];
        }
      }
    }
    const auto first_mostly_lit = [](const std::vector<int>& lit, int length) {
      const auto it =
          std::find_if(lit.begin(), lit.end(), [length](int count) { return 2 * count > length; });
      return it == lit.end() ? -1 : static_cast<int>(it - lit.begin());
    };
    wx = first_mostly_lit(lit_in_column, window.height);
    wy = first_mostly_lit(lit_in_row, window.width);
  }
  if (wx < 0 || wy < 0 || wx + window.width > shot.width || wy + window.height > shot.height) {
    std::fprintf(stderr, "picture_check: the window is not wholly on the screenshot\n");
    return 1;
  }
  const picture::PixelRect placed = picture::place_picture(window, placement).picture;
  // The part of the window the picture covers.
  const picture::PixelRect picture = picture::shown_part(window, placed).on_output;
  std::printf("window %dx%d at %d,%d: picture %dx%d at %d,%d\n", window.width, window.height, wx,
              wy, placed.width, placed.height, placed.x, placed.y);

  long not_black = 0;
  Differences around(pointer_allowed);
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const bool inside = x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                          y < picture.y + picture.height;
      const unsigned char* p = shot.at(wx + x, wy + y);
      if (!inside && (p[0] | p[1] | p[2]) != 0 && !around.take(wx + x, wy + y)) {
        ++not_black;
      }
    }
  }
  if (not_black != 0) {
    std::fprintf(stderr, "picture_check: %ld pixels around the picture are not black\n", not_black);
    return 1;
  }

  const test_support::PixelCentres centres =
      test_support::pixel_centres({wx + placed.x, wy + placed.y, placed.width, placed.height});
  const picture::PixelRect seen{wx, wy, window.width, window.height};
  const long latest_frame = argc == 7 ? std::min(std::atol(argv[6]), test_support::cycle_frames)
                                      : test_support::cycle_frames;
  const long matched =
      test_support::first_matching_frame(latest_frame, [&](const machine::FrameView& view) {
        return shown_at_centres(view, shot, centres, seen, pointer_allowed);
      });
  if (matched == 0) {
    std::fprintf(stderr, "picture_check: the picture is none of the program's frames 1 to %ld\n",
                 latest_frame);
    return 1;
  }
  std::printf("the picture is frame %ld at every pixel centre%s\n", matched,
              pointer_allowed ? " not under a pointer" : "");
  return 0;
}
