// Which of the program's frames a picture shows: the real program is run
// again here, unpaced, and each of its frames is looked at as it is done.
#pragma once

#include <functional>
#include <vector>

#include "machine/front_end.h"
#include "picture/picture_shape.h"

namespace test_support {

// The phases repeat after lcm(107, 160, 80) frames: every picture the
// program draws is one of the first 17,120.
inline constexpr long cycle_frames = 17'120;

// Runs the program, handing each complete frame to `matches`, and ends it
// (Esc, as a user would) at the first frame that matches or after
// `latest_frame`. The number of the frame that matched, from 1; 0 if none.
long first_matching_frame(long latest_frame,
                          const std::function<bool(const machine::FrameView&)>& matches);

// Where the centre of each frame column and row falls when the frame is
// shown scaled to `picture`: the one screen pixel that a pixel of the
// frame surely covers.
struct PixelCentres {
  std::vector<int> column;  // per frame column
  std::vector<int> row;     // per frame row
};
PixelCentres pixel_centres(const picture::PixelRect& picture);

}  // namespace test_support
