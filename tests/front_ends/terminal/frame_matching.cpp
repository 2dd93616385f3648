/*
 * Compares a modelled terminal screen with the program's frames, cell by cell, to tell which frame
 * or pair of frames it shows. Both searches replay the run through first_matching_frame, handing
 * it a callback that judges one frame at a time. They rest on the same cell test, which turns
 * frame pixels into tagged colours and compares them with the two halves of a screen cell. The
 * check outside the picture needs no frames, only the layout.
 */
#include "frame_matching.h"

#include <vector>

#include "tests/support/frame_search.h"

namespace front_ends::terminal::testing_support {
namespace {

// The tag keeps a direct colour apart from a palette number of the same value. Any depth other
// than true_colour is compared by its nearest fixed palette entry.
std::uint32_t shown_colour(ColourDepth depth, const machine::ColourEntry& entry) {
  const Rgb rgb = display_colour(entry);
  if (depth == ColourDepth::true_colour) {
    return rgb_tag | static_cast<std::uint32_t>(rgb.red << 16 | rgb.green << 8 | rgb.blue);
  }
  return palette_tag | static_cast<std::uint32_t>(nearest_palette_256(rgb));
}

// Whether picture cell (r, c) on the screen shows, as a half block or a
// space, the two pixels of the frame that it stands for.
bool cell_shows(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                const machine::FrameView& view, int r, int c) {
  const ScreenCell& cell = screen.cell(layout.top + r, layout.left + c);
  const int x = frame_column_of(layout, c);
  // A cell stands for two sampled rows: r = 3 takes rows 6 and 7, which the layout maps to frame
  // rows.
  const int upper = view.frame_memory[frame_row_of(layout, 2 * r) * machine::frame_width + x];
  const int lower = view.frame_memory[frame_row_of(layout, 2 * r + 1) * machine::frame_width + x];
  const CellHalves halves = halves_of(cell);
  // An upper half of 0 means the cell holds no half block or space, so it can match no pixel.
  return halves.upper != 0 && halves.upper == shown_colour(depth, (*view.dac)[upper]) &&
         halves.lower == shown_colour(depth, (*view.dac)[lower]);
}

// Whether the picture cells show the frame.
bool shows(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
           const machine::FrameView& view) {
  for (int r = 0; r < layout.rows; ++r) {
    for (int c = 0; c < layout.columns; ++c) {
      if (!cell_shows(screen, layout, depth, view, r, c)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int matching_frame(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                   int max_frames) {
  return static_cast<int>(test_support::first_matching_frame(
      max_frames,
      [&](const machine::FrameView& view) { return shows(screen, layout, depth, view); }));
}

FramesShown frames_shown(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                         int max_frames) {
  // For each frame of the run: the first and the last picture cell, in row
  // order, that the screen does not show as that frame has it.
  std::vector<int> first_mismatch;
  std::vector<int> last_mismatch;
  test_support::first_matching_frame(max_frames, [&](const machine::FrameView& view) {
    // -1 stays in both when the frame matches in every cell.
    int first = -1;
    int last = -1;
    for (int r = 0; r < layout.rows; ++r) {
      for (int c = 0; c < layout.columns; ++c) {
        if (!cell_shows(screen, layout, depth, view, r, c)) {
          const int index = r * layout.columns + c;
          if (first < 0) {
            first = index;
          }
          last = index;
        }
      }
    }
    first_mismatch.push_back(first);
    last_mismatch.push_back(last);
    // Refusing each frame keeps the replay going to max_frames, so index a in the vectors is frame
    // a + 1.
    return false;
  });
  const int cells = layout.rows * layout.columns;
  FramesShown best;
  for (std::size_t a = 0; a < first_mismatch.size(); ++a) {
    // Cells before the first mismatch all show frame a, so its index is also their count.
    const int newer_cells = first_mismatch[a] < 0 ? cells : first_mismatch[a];
    if (newer_cells == 0) {
      continue;
    }
    // A complete match ends the search, even if a mixed pair was found before it.
    if (newer_cells == cells) {
      return FramesShown{static_cast<int>(a) + 1, static_cast<int>(a) + 1, cells};
    }
    for (std::size_t b = 0; b < a; ++b) {
      // Frame b must match from the switch onwards. With a first wrong at cell 40, b fits if its
      // last wrong cell is 39 or lower. The strict comparison keeps the earliest pair when counts
      // tie.
      if (last_mismatch[b] < newer_cells && newer_cells > best.newer_cells) {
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
      // The foreground is not tested, since a space does not show it; a coloured background does
      // show.
      if (!inside && !cell.text.empty() && (cell.text != " " || cell.background != 0)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace front_ends::terminal::testing_support
