// Which frame of the program a screen shows: the program is run again here,
// unpaced, and each of its frames is compared with the screen's picture.
#pragma once

#include "front_ends/terminal/colour_codes.h"
#include "front_ends/terminal/layout.h"
#include "screen_model.h"

namespace front_ends::terminal::testing_support {

// The number (from 1) of the first frame up to max_frames whose colours the
// picture cells of the screen show exactly, sampled as the layout has it;
// 0 if there is none.
int matching_frame(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                   int max_frames);

// A screen caught while a frame was being written shows that frame from its
// first cell down to some cell and an earlier frame from there on.
struct FramesShown {
  int newer = 0;  // 0: the screen is not made of the program's frames
  int older = 0;
  int newer_cells = 0;  // how many cells, in row order, show the newer frame
};
FramesShown frames_shown(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                         int max_frames);

// Whether every cell outside the picture is blank: never written, or a
// space in the default colours.
bool only_picture_drawn(const ScreenModel& screen, const Layout& layout);

}  // namespace front_ends::terminal::testing_support
