/*
 * Finds out which frames of the animation a modelled terminal screen is showing. It runs the real
 * animation again with a front end that draws nothing and, at each refresh, compares the frame's
 * pixels with the screen's cells. One front end looks for a single frame matching the whole
 * picture; the other records where each frame differs, from which a screen caught halfway through
 * a redraw can be split into a newer and an older frame. Frames are numbered from 1.
 */
#include "frame_matching.h"

#include <vector>

#include "animation/animation.h"
#include "machine/system.h"

namespace machine::terminal::testing_support {
namespace {

std::uint32_t shown_colour(ColourDepth depth, const ColourEntry& entry) {
  const Rgb rgb = display_colour(entry);
  if (depth == ColourDepth::true_colour) {
    // The tag keeps the two kinds of colour apart, so palette index 5 is never equal to the RGB
    // value 0x000005.
    return rgb_tag | static_cast<std::uint32_t>(rgb.red << 16 | rgb.green << 8 | rgb.blue);
  }
  return palette_tag | static_cast<std::uint32_t>(nearest_palette_256(rgb));
}

// Whether picture cell (r, c) on the screen is the half block with the two
// pixels of the frame that it stands for.
bool cell_shows(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                const FrameView& view, int r, int c) {
  const ScreenCell& cell = screen.cell(layout.top + r, layout.left + c);
  const int x = frame_column_of(layout, c);
  // Each cell covers two picture rows: cell row 3 stands for rows 6 and 7, which the layout then
  // maps to rows of the frame.
  const int upper = view.frame_memory[frame_row_of(layout, 2 * r) * frame_width + x];
  const int lower = view.frame_memory[frame_row_of(layout, 2 * r + 1) * frame_width + x];
  // The bytes are UTF-8 for U+2580, the upper half block. Its foreground paints the upper pixel
  // and its background the lower, so swapping them would turn each pair upside down.
  return cell.text == "\xE2\x96\x80" &&
         cell.foreground == shown_colour(depth, (*view.dac)[upper]) &&
         cell.background == shown_colour(depth, (*view.dac)[lower]);
}

// For each frame of the run: the first and the last picture cell, in row
// order, that the screen does not show as that frame has it.
class MismatchFinder final : public FrontEnd {
 public:
  MismatchFinder(const ScreenModel& screen, const Layout& layout, ColourDepth depth, int max_frames)
      : screen_(screen), layout_(layout), depth_(depth), max_frames_(max_frames) {}

  bool open_display() override { return true; }
  void close_display() override {}
  bool refresh(const FrameView& view, KeyboardController& keyboard) override {
    // -1 stays in both when the screen shows the whole frame.
    int first = -1;
    int last = -1;
    for (int r = 0; r < layout_.rows; ++r) {
      for (int c = 0; c < layout_.columns; ++c) {
        if (!cell_shows(screen_, layout_, depth_, view, r, c)) {
          // Cells are numbered along the rows: with 80 columns, row 2, column 5 is cell 165.
          const int index = r * layout_.columns + c;
          if (first < 0) {
            first = index;
          }
          last = index;
        }
      }
    }
    // One entry goes into each vector per refresh, so index i in both belongs to frame i + 1.
    first_mismatch.push_back(first);
    last_mismatch.push_back(last);
    if (static_cast<int>(first_mismatch.size()) >= max_frames_) {
      // 0x01 is the make code of Esc, which asks the animation to end. Should another refresh
      // still come, it is delivered again.
      keyboard.deliver(0x01);
    }
    return true;
  }

  std::vector<int> first_mismatch;
  std::vector<int> last_mismatch;

 private:
  // Held by reference, so the screen must outlive the run and stay unchanged during it.
  const ScreenModel& screen_;
  Layout layout_;
  ColourDepth depth_;
  int max_frames_;
};

class Matcher final : public FrontEnd {
 public:
  Matcher(const ScreenModel& screen, const Layout& layout, ColourDepth depth, int max_frames)
      : screen_(screen), layout_(layout), depth_(depth), max_frames_(max_frames) {}

  bool open_display() override { return true; }
  void close_display() override {}
  bool refresh(const FrameView& view, KeyboardController& keyboard) override {
    ++frame_;
    // Once a frame has matched, later ones are no longer compared, so the earliest match is kept.
    if (found_ == 0 && shows(view)) {
      found_ = frame_;
    }
    if (found_ != 0 || frame_ >= max_frames_) {
      keyboard.deliver(0x01);
    }
    return true;
  }
  [[nodiscard]] int found() const { return found_; }

 private:
  [[nodiscard]] bool shows(const FrameView& view) const {
    for (int r = 0; r < layout_.rows; ++r) {
      for (int c = 0; c < layout_.columns; ++c) {
        if (!cell_shows(screen_, layout_, depth_, view, r, c)) {
          return false;
        }
      }
    }
    return true;
  }

  const ScreenModel& screen_;
  Layout layout_;
  ColourDepth depth_;
  int max_frames_;
  int frame_ = 0;
  int found_ = 0;
};

}  // namespace

// Returns the number of the first frame that fills the whole picture, or 0 when none compared did.
// The program variables are cleared first so that the run starts from its beginning.
int matching_frame(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                   int max_frames) {
  Matcher matcher(screen, layout, depth, max_frames);
  start_up(matcher, Program{animation::clear_program_variables, animation::run_animation});
  return matcher.found();
}

FramesShown frames_shown(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                         int max_frames) {
  MismatchFinder finder(screen, layout, depth, max_frames);
  start_up(finder, Program{animation::clear_program_variables, animation::run_animation});
  const int cells = layout.rows * layout.columns;
  FramesShown best;
  for (std::size_t a = 0; a < finder.first_mismatch.size(); ++a) {
    // The first mismatch is also the number of leading cells that show frame a: a mismatch at cell
    // 165 means cells 0 to 164 agree.
    const int newer_cells = finder.first_mismatch[a] < 0 ? cells : finder.first_mismatch[a];
    if (newer_cells == 0) {
      continue;
    }
    // A complete match beats any split found so far, and since frames are tried in order it is the
    // earliest one.
    if (newer_cells == cells) {
      return FramesShown{static_cast<int>(a) + 1, static_cast<int>(a) + 1, cells};
    }
    for (std::size_t b = 0; b < a; ++b) {
      // Frame b fits when its last mismatch lies before the split. If a holds up to cell 164 and b
      // last differs at 150, every cell from 165 on shows b. The strict comparison keeps the first
      // pair found among equally long splits.
      if (finder.last_mismatch[b] < newer_cells && newer_cells > best.newer_cells) {
        best = FramesShown{static_cast<int>(a) + 1, static_cast<int>(b) + 1, newer_cells};
      }
    }
  }
  return best;
}

bool only_picture_drawn(const ScreenModel& screen, const Layout& layout) {
  for (int row = 0; row < screen.rows(); ++row) {
    for (int column = 0; column < screen.columns(); ++column) {
      const bool inside = row >= layout.top && row < layout.top + layout.rows &&
                          column >= layout.left && column < layout.left + layout.columns;
      const ScreenCell& cell = screen.cell(row, column);
      // Outside the picture a cell may be empty, or a space on background 0. A space on another
      // background counts as drawn, because it would be visible.
      if (!inside && !cell.text.empty() && (cell.text != " " || cell.background != 0)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace machine::terminal::testing_support
