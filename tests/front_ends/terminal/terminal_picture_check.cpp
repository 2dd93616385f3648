// Checks a screenshot of a terminal window that kestra1 draws in.
//
// Usage: terminal_picture_check SHOT.ppm X Y WIDTH HEIGHT CHECK [LATEST_FRAME]
//
// SHOT.ppm is a binary 8-bit PPM of the whole screen, the window at X, Y
// of WIDTH x HEIGHT, its background black. CHECK is one of:
//   exact       the picture (what is not black) is 4:3 and at the centre of
//               every one of its 320 x 200 pixels (of its own, where it is
//               smaller: a slow link's) shows the colour of some
//               frame of the program, through the DAC
//   levels=N    the same, each component within N levels of the DAC's
//   dac-colours the picture is 4:3 and every sampled point shows exactly one
//               of the DAC's colours, many different ones
//   cells=WxH   the picture is half-block cells of W x H pixels, and the
//               lower half of at least half the cells (the terminal may be
//               caught drawing the next frame over it) shows exactly the
//               colour of the frame pixel it stands for in some frame: the
//               frame with the most. (xterm shows other colours in the upper
//               halves, the half block's own, than the pixels the layout
//               names; those are left out.)
//   none        nothing of a picture is left: no colourful pixel at all
// Frames are tried from the first to LATEST_FRAME, by default a whole cycle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "front_ends/terminal/layout.h"
#include "machine/front_end.h"
#include "tests/support/frame_search.h"
#include "tests/support/ppm_image.h"

namespace {

using Image = testing_support::PpmImage;
using testing_support::read_ppm;

// A point of the screenshot and the frame pixel it shows.
struct Sample {
  int x;
  int y;
  int frame_offset;
};

bool same_colour(const unsigned char* p, const machine::ColourEntry& c) {
  return p[0] == machine::expand_intensity(c.red) && p[1] == machine::expand_intensity(c.green) &&
         p[2] == machine::expand_intensity(c.blue);
}

// The largest difference of any component at the samples, or -1 as soon
// as one is over the tolerance.
int worst_difference(const machine::FrameView& view, const Image& shot,
                     const std::vector<Sample>& samples, int tolerance) {
  int worst = 0;
  for (const Sample& sample : samples) {
    const machine::ColourEntry& c = (*view.dac)[view.frame_memory[sample.frame_offset]];
    const unsigned char* p = shot.at(sample.x, sample.y);
    worst = std::max({worst, std::abs(p[0] - machine::expand_intensity(c.red)),
                      std::abs(p[1] - machine::expand_intensity(c.green)),
                      std::abs(p[2] - machine::expand_intensity(c.blue))});
    if (worst > tolerance) {
      return -1;
    }
  }
  return worst;
}

long matching_samples(const machine::FrameView& view, const Image& shot,
                      const std::vector<Sample>& samples) {
  long matching = 0;
  for (const Sample& sample : samples) {
    matching += same_colour(shot.at(sample.x, sample.y),
                            (*view.dac)[view.frame_memory[sample.frame_offset]])
                    ? 1
                    : 0;
  }
  return matching;
}

// The lower half of each half-block cell of `cell_width` x `cell_height`
// pixels that `picture` is made of, and the frame pixel it stands for.
std::vector<Sample> lower_cell_halves(const picture::PixelRect& picture, double cell_width,
                                      double cell_height) {
  front_ends::terminal::Layout layout{};
  layout.columns = static_cast<int>(std::lround(picture.width / cell_width));
  layout.rows = static_cast<int>(std::lround(picture.height / cell_height));
  std::printf("%d x %d cells of %.0f x %.0f pixels\n", layout.columns, layout.rows, cell_width,
              cell_height);
  std::vector<Sample> samples;
  for (int r = 0; r < layout.rows; ++r) {
    const int y = picture.y + static_cast<int>((r + 0.75) * cell_height);
    const int frame_row = front_ends::terminal::frame_row_of(layout, 2 * r + 1);
    for (int c = 0; c < layout.columns; ++c) {
      const int x = picture.x + static_cast<int>((c + 0.5) * cell_width);
      samples.push_back(
          {x, y,
           frame_row * machine::frame_width + front_ends::terminal::frame_column_of(layout, c)});
    }
  }
  return samples;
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
  const picture::PixelRect window{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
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
  picture::PixelRect picture{window.x + window.width, window.y + window.height, 0, 0};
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

  const long latest_frame = argc == 8 ? std::min(std::atol(argv[7]), test_support::cycle_frames)
                                      : test_support::cycle_frames;
  int tolerance = -1;
  std::vector<Sample> samples;
  if (check.starts_with("cells=")) {
    int cell_width_px = 0;
    int cell_height_px = 0;
    if (std::sscanf(check.c_str() + 6, "%dx%d", &cell_width_px, &cell_height_px) != 2 ||
        cell_width_px <= 0 || cell_height_px <= 0) {
      std::fprintf(stderr, "terminal_picture_check: cells=WIDTHxHEIGHT, not %s\n", check.c_str());
      return 2;
    }
    samples = lower_cell_halves(picture, cell_width_px, cell_height_px);
    // The frame that matches at the most lower halves, if at half of them.
    long best_matching = 0;
    long best_frame = 0;
    long frame = 0;
    test_support::first_matching_frame(latest_frame, [&](const machine::FrameView& view) {
      ++frame;
      const long matching = matching_samples(view, shot, samples);
      if (matching > best_matching) {
        best_matching = matching;
        best_frame = frame;
      }
      return false;
    });
    const double share = static_cast<double>(best_matching) /
                         static_cast<double>(std::max<std::size_t>(samples.size(), 1));
    if (share < 0.5) {
      std::fprintf(stderr,
                   "terminal_picture_check: at best frame %ld, at %.1f%% of the lower cell halves\n"
                   "terminal_picture_check: the picture is none of the program's frames 1 to %ld\n",
                   best_frame, 100 * share, latest_frame);
      return 1;
    }
    std::printf("the picture is frame %ld at %.1f%% of its lower cell halves\n", best_frame,
                100 * share);
    return 0;
  }
  if (picture.width < machine::frame_width || picture.height < machine::frame_height) {
    // A picture smaller than the frame (a slow link's) shows at each of its
    // pixels the frame pixel nearest that pixel's centre.
    samples.reserve(static_cast<std::size_t>(picture.width) *
                    static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
      const int frame_row = (2 * y + 1) * machine::frame_height / (2 * picture.height);
      for (int x = 0; x < picture.width; ++x) {
        const int frame_column = (2 * x + 1) * machine::frame_width / (2 * picture.width);
        samples.push_back(
            {picture.x + x, picture.y + y, frame_row * machine::frame_width + frame_column});
      }
    }
  } else {
    const test_support::PixelCentres centres = test_support::pixel_centres(picture);
    samples.reserve(static_cast<std::size_t>(machine::frame_bytes));
    for (int y = 0; y < machine::frame_height; ++y) {
      for (int x = 0; x < machine::frame_width; ++x) {
        samples.push_back({centres.column[static_cast<std::size_t>(x)],
                           centres.row[static_cast<std::size_t>(y)], y * machine::frame_width + x});
      }
    }
  }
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
        worst = tolerance >= 0 ? worst_difference(view, shot, samples, tolerance) : -1;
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
  for (const Sample& sample : samples) {
    const unsigned char* p = shot.at(sample.x, sample.y);
    const int colour = p[0] << 16 | p[1] << 8 | p[2];
    if (dac_colours.count(colour) == 0) {
      ++off;
    } else {
      seen.insert(colour);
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
