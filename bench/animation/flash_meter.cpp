/*
 * Turns a run of frames into flash figures per field size and per window length, and prints them
 * as a Markdown table. The constructor lays out the field positions and sizes the buffers. Each
 * frame then goes through add_frame, which follows every pixel's brightness and red measure, adds
 * its transitions to running totals and copies those totals into a ring. From there measure_fields
 * subtracts the totals of a window ago and uses summed-area tables to find the fields that flash
 * most. Frames must come in display order, since each is judged against the state left by those
 * before it. figures() only reads what has been gathered, and halves transitions into flashes.
 */
#include "flash_meter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bench_flash {

namespace {

// Luminance runs from 0 to 1 and a change of exactly the threshold counts. The red measure runs
// from 0 to 320 and has to change by more than its threshold.
constexpr float general_change = 0.10F;
constexpr float darker_below = 0.80F;
constexpr float red_change = 20.0F;
constexpr double saturated_red = 0.8;
// Where no saturated red has been seen since the last transition.
constexpr float no_saturated_low = std::numeric_limits<float>::infinity();
// The infinities make the comparisons in follow_red fail by themselves: minus infinity less a
// value, or a value less infinity, is not above red_change. The first saturated value then
// replaces them through max or min.
constexpr float no_saturated_high = -std::numeric_limits<float>::infinity();

// Gives 0 to 1 for a level of 0 to 255. Levels 0 to 10 fall on the straight part of the curve and
// the rest on the power part; level 128 gives about 0.216, not a half.
double linear(std::uint8_t level) {
  const double c = level / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

struct Measures {
  float luminance;
  float red;  // (R - G - B) x 320, negative taken as 0
  bool saturated_red;
};

// Follows one pixel's relative luminance; the transition it makes at this
// frame.
std::int8_t follow_luminance(float value, FlashMeter::LuminanceTrack& track) {
  // Before the first transition, last is 0 and both blocks run, so a pixel may start either way.
  // After that only the opposite direction is looked for, so transitions alternate. For example
  // 0.50, 0.45, 0.38 gives -1 at the third frame (0.12 below the high), and a later 0.49 gives +1
  // (0.11 above the low of 0.38).
  if (track.last >= 0) {
    track.high = std::max(track.high, value);
    // Here value is the darker state; in the brightening block it is track.low. A fall from 1.00
    // to 0.85 is large enough but stays too bright to count. The high is kept, so a further fall
    // to 0.79 does count.
    if (track.high - value >= general_change && value < darker_below) {
      track.last = -1;
      // Only the low restarts here. The high is out of date until the next brightening sets it,
      // and is not read while last is -1.
      track.low = value;
      return -1;
    }
  }
  if (track.last <= 0) {
    track.low = std::min(track.low, value);
    if (value - track.low >= general_change && track.low < darker_below) {
      track.last = 1;
      track.high = value;
      return 1;
    }
  }
  return 0;
}

// Follows one pixel's red measure; the red transition it makes at this
// frame. One of the two states must be a saturated red, so the change is
// taken from the extreme when this state is saturated, else from the most
// extreme saturated state since the last transition the other way.
std::int8_t follow_red(float value, bool saturated, FlashMeter::RedTrack& track) {
  if (track.last >= 0) {
    track.high = std::max(track.high, value);
    if (saturated) {
      track.highest_saturated = std::max(track.highest_saturated, value);
    }
    // If this state is saturated, the earlier one may be any colour, so the plain extreme serves.
    // Otherwise the earlier state must have been saturated: from a saturated 100 to an unsaturated
    // 70 is a transition, but from an unsaturated 100 to 70 is not.
    if ((saturated && track.high - value > red_change) ||
        track.highest_saturated - value > red_change) {
      track.last = -1;
      track.low = value;
      // The state that completes a transition is also the first of the next stretch, so it starts
      // the saturated extreme only if it is saturated itself.
      track.lowest_saturated = saturated ? value : no_saturated_low;
      return -1;
    }
  }
  if (track.last <= 0) {
    track.low = std::min(track.low, value);
    if (saturated) {
      track.lowest_saturated = std::min(track.lowest_saturated, value);
    }
    if ((saturated && value - track.low > red_change) ||
        value - track.lowest_saturated > red_change) {
      track.last = 1;
      track.high = value;
      track.highest_saturated = saturated ? value : no_saturated_high;
      return 1;
    }
  }
  return 0;
}

// One column and one row more than the picture: the zeros at the left and top let area() subtract
// without special cases at the edges.
constexpr int table_width = machine::frame_width + 1;
constexpr int table_height = machine::frame_height + 1;

// A summed-area table of the pixels that made a transition.
std::size_t cell(int x, int y, int width) {
  // Indexes row by row. The width must match the array: table_width for summed-area tables,
  // frame_width for pixels.
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// A summed-area table of the pixels for which marked(p) holds.
template <typename Marked>
void sum_up(Marked marked, std::vector<std::int32_t>& table) {
  // The tables are reused, so the zero row, and below it the zero column, are written afresh each
  // time.
  std::fill(table.begin(), table.begin() + table_width, 0);
  for (int y = 0; y < machine::frame_height; ++y) {
    std::int32_t row = 0;
    table[cell(0, y + 1, table_width)] = 0;
    for (int x = 0; x < machine::frame_width; ++x) {
      row += marked(cell(x, y, machine::frame_width)) ? 1 : 0;
      // The entry holds the marked pixels above and to the left: this row's so far, plus the total
      // for the rows above.
      table[cell(x + 1, y + 1, table_width)] = table[cell(x + 1, y, table_width)] + row;
    }
  }
}

// Counts the marked pixels in one field with four lookups whatever its size: the corner total,
// less the parts to the left and above, plus the part both of those took away. The field must lie
// wholly inside the picture.
std::int32_t area(const std::vector<std::int32_t>& table, int x, int y, FieldSize size) {
  const auto at = [&](int tx, int ty) { return table[cell(tx, ty, table_width)]; };
  return at(x + size.width, y + size.height) - at(x, y + size.height) - at(x + size.width, y) +
         at(x, y);
}

}  // namespace

int frames_per_second_window(int refreshes_per_frame) {
  // The frames shown at refreshes 0, r, 2r, ... that fall within 1 s.
  const double period = 1.0 / (25'175'000.0 / (800.0 * 449.0));
  // The added one is the frame shown at time 0. With one refresh per frame, floor(70.086) + 1 =
  // 71, the last starting at 70 / 70.086 s; with two, floor(35.043) + 1 = 36.
  return static_cast<int>(std::floor(1.0 / (period * refreshes_per_frame))) + 1;
}

// The share vectors take their length from sizes_, not from the parameter, which has been moved
// from by then. This relies on sizes_ being declared before them in the class.
FlashMeter::FlashMeter(std::vector<FieldSize> fields, std::vector<int> windows, int field_step)
    : sizes_(std::move(fields)),
      windows_(std::move(windows)),
      field_step_(field_step),
      largest_share_(sizes_.size(), 0.0),
      largest_share_frame_(sizes_.size(), 0),
      general_tracks_(machine::frame_bytes),
      red_tracks_(machine::frame_bytes),
      counts_(machine::frame_bytes),
      table_(static_cast<std::size_t>(table_width) * table_height, 0) {
  for (std::size_t s = 0; s < sizes_.size(); ++s) {
    const FieldSize size = sizes_[s];
    // The step must be at least 1 or these loops do not end. A 107 x 67 field at step 4 gets 54 x
    // 34 = 1,836 positions; a size larger than the picture gets none.
    for (int y = 0; y + size.height <= machine::frame_height; y += field_step_) {
      for (int x = 0; x + size.width <= machine::frame_width; x += field_step_) {
        fields_.push_back(Field{static_cast<int>(s), x, y});
      }
    }
  }
  // The counts as they stood a window ago are needed: one frame more than
  // the longest window.
  history_frames_ =
      (windows_.empty() ? 0 : *std::max_element(windows_.begin(), windows_.end())) + 1;
  // These totals run on from the first frame and are not reset; a window's count is the difference
  // between two of their states.
  transitions_.assign(kinds, std::vector<std::uint16_t>(machine::frame_bytes, 0));
  history_.assign(kinds, std::vector<std::uint16_t>(
                             static_cast<std::size_t>(history_frames_) * machine::frame_bytes, 0));
  field_over_.assign(kinds, std::vector<std::vector<double>>(
                                windows_.size(), std::vector<double>(fields_.size(), 0.0)));
  found_.assign(
      kinds, std::vector<std::vector<Found>>(windows_.size(), std::vector<Found>(sizes_.size())));
  pixel_most_.assign(kinds, std::vector<int>(windows_.size(), 0));
}

void FlashMeter::add_frame(const std::uint8_t* frame_memory, const machine::Dac& dac) {
  // Frames are numbered from 1, which leaves 0 to mean that nothing was found.
  ++frames_;
  // The measures are worked out once for each DAC entry, so the pixel loop needs only a lookup.
  // The DAC is read anew at each frame because a palette change alone can make pixels flash.
  std::array<Measures, machine::dac_entries> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const machine::DisplayColour c = machine::display_colour(dac[i]);
    const double r = linear(c.red);
    const double g = linear(c.green);
    const double b = linear(c.blue);
    const double sum = r + g + b;
    // The test on the sum keeps black from dividing by zero.
    const bool red = sum > 0 && r / sum >= saturated_red;
    colours[i] = Measures{static_cast<float>(0.2126 * r + 0.7152 * g + 0.0722 * b),
                          static_cast<float>(std::max(0.0, (r - g - b) * 320.0)), red};
  }
  // The pixels that darken and that brighten at this frame.
  std::array<std::vector<std::uint8_t>, 2> marks;
  for (auto& m : marks) {
    m.assign(machine::frame_bytes, 0);
  }
  bool any = false;
  for (std::size_t p = 0; p < machine::frame_bytes; ++p) {
    const Measures m = colours[frame_memory[p]];
    LuminanceTrack& g = general_tracks_[p];
    RedTrack& r = red_tracks_[p];
    // The first frame has nothing to be compared with: it only sets the extremes, and makes no
    // transition.
    if (frames_ == 1) {
      g = LuminanceTrack{m.luminance, m.luminance, 0};
      r = RedTrack{m.red, m.red, m.saturated_red ? m.red : no_saturated_low,
                   m.saturated_red ? m.red : no_saturated_high, 0};
      continue;
    }
    const std::int8_t general = follow_luminance(m.luminance, g);
    const std::int8_t red = follow_red(m.red, m.saturated_red, r);
    if (general != 0) {
      marks[general < 0 ? 0 : 1][p] = 1;
      any = true;
      ++transitions_[0][p];
    }
    if (red != 0) {
      ++transitions_[1][p];
    }
  }
  // The totals are stored before measuring, so the ring needs its extra slot. With windows of 71
  // and 36 it has 72: frame 100 goes to slot 28 and frame 29, which it needs, is still in slot 29.
  // With 71 slots, frame 100 would have overwritten it.
  const std::size_t slot = static_cast<std::size_t>(frames_ % history_frames_);
  for (int kind = 0; kind < kinds; ++kind) {
    std::copy(transitions_[kind].begin(), transitions_[kind].end(),
              history_[kind].begin() + static_cast<std::ptrdiff_t>(slot * machine::frame_bytes));
  }

  // Only luminance transitions count towards the largest share at once; red ones do not set the
  // flag or the marks.
  if (any) {
    std::vector<std::int32_t> darker(table_.size(), 0);
    sum_up([&](std::size_t p) { return marks[0][p] != 0; }, darker);
    sum_up([&](std::size_t p) { return marks[1][p] != 0; }, table_);
    for (const Field& field : fields_) {
      const FieldSize size = sizes_[static_cast<std::size_t>(field.size)];
      const double pixels = static_cast<double>(size.width) * size.height;
      // Darkening and brightening are kept apart: a field with 30% of its pixels darkening and 20%
      // brightening scores 30%, not 50%.
      const double share =
          std::max(area(darker, field.x, field.y, size), area(table_, field.x, field.y, size)) /
          pixels;
      const auto s = static_cast<std::size_t>(field.size);
      // A tie keeps the earlier frame.
      if (share > largest_share_[s]) {
        largest_share_[s] = share;
        largest_share_frame_[s] = frames_;
      }
    }
  }
  // This comes last because it needs this frame's totals and overwrites table_, which the block
  // above has just used.
  for (int kind = 0; kind < kinds; ++kind) {
    for (std::size_t w = 0; w < windows_.size(); ++w) {
      measure_fields(kind, w);
    }
  }
}

// The transitions of each pixel in the second that ends at this frame, and
// the fields that more than a quarter of it flashes over.
void FlashMeter::measure_fields(int kind, std::size_t w) {
  const auto k = static_cast<std::size_t>(kind);
  const int window = windows_[w];
  const std::vector<std::uint16_t>& now = transitions_[k];
  // The counts a window ago, before the window's first frame; none before
  // the first frame.
  const int before = frames_ - window;
  const std::uint16_t* then =
      before >= 1 ? history_[k].data() +
                        static_cast<std::size_t>(before % history_frames_) * machine::frame_bytes
                  : nullptr;
  // How many pixels made each number of transitions, to leave out the
  // counts too few pixels reach to matter.
  std::vector<int> pixels_with(1, 0);
  for (std::size_t p = 0; p < machine::frame_bytes; ++p) {
    // Taken modulo 2^16, so right however many a long run has made.
    const auto n = static_cast<std::uint16_t>(then != nullptr ? now[p] - then[p] : now[p]);
    counts_[p] = n;
    if (n >= pixels_with.size()) {
      pixels_with.resize(n + 1U, 0);
    }
    ++pixels_with[n];
  }
  const int most = static_cast<int>(pixels_with.size()) - 1;
  pixel_most_[k][w] = std::max(pixel_most_[k][w], most);
  // Adds up from the top: exact counts of 5, 3 and 2 pixels become 10, 5 and 2.
  for (int n = most - 1; n >= 0; --n) {
    pixels_with[static_cast<std::size_t>(n)] += pixels_with[static_cast<std::size_t>(n) + 1];
  }
  // pixels_with[n] is now the pixels with n transitions or more.
  int table_at_least = -1;
  // The share of a field whose pixels made at least so many transitions. The table is rebuilt only
  // when the threshold changes, so asking about many fields at one threshold costs one pass over
  // the picture. It starts at -1 because table_ still holds something else on entry.
  const auto share = [&](const Field& field, int at_least) {
    if (table_at_least != at_least) {
      sum_up([&](std::size_t p) { return counts_[p] >= at_least; }, table_);
      table_at_least = at_least;
    }
    const FieldSize size = sizes_[static_cast<std::size_t>(field.size)];
    return area(table_, field.x, field.y, size) / (static_cast<double>(size.width) * size.height);
  };
  // Two transitions make a flash, so three flashes are 6 transitions and 7 is the first count over
  // the limit.
  const int over_limit = static_cast<int>(2 * flash_limit_per_second) + 1;
  if (most >= over_limit) {
    for (std::size_t f = 0; f < fields_.size(); ++f) {
      const Field& field = fields_[f];
      const double over = share(field, over_limit);
      // Each position keeps its own worst window, so figures() can later count the positions that
      // were ever over the limit.
      field_over_[k][w][f] = std::max(field_over_[k][w][f], over);
      Found& found = found_[k][w][static_cast<std::size_t>(field.size)];
      found.most_over_limit = std::max(found.most_over_limit, over);
    }
  }
  for (std::size_t s = 0; s < sizes_.size(); ++s) {
    Found& found = found_[k][w][s];
    const double pixels = static_cast<double>(sizes_[s].width) * sizes_[s].height;
    // One more transition than found so far, in more than a quarter of a
    // field of this size.
    for (int next = found.transitions + 1;
         next <= most && pixels_with[static_cast<std::size_t>(next)] > field_area_limit * pixels;
         next = found.transitions + 1) {
      const auto reached = std::find_if(fields_.begin(), fields_.end(), [&](const Field& field) {
        return static_cast<std::size_t>(field.size) == s && share(field, next) > field_area_limit;
      });
      if (reached == fields_.end()) {
        // Higher counts need not be tried, since the pixels that reach them are among those that
        // reach this one.
        break;
      }
      found.transitions = next;
      // Written only when the record rises, so it names the first window that reached the figure,
      // and the first field in position order.
      found.last_frame = frames_;
      found.field_x = reached->x;
      found.field_y = reached->y;
    }
  }
}

std::vector<PaceFigures> FlashMeter::figures() const {
  std::vector<PaceFigures> paces;
  for (std::size_t w = 0; w < windows_.size(); ++w) {
    PaceFigures pace;
    pace.frames_per_window = windows_[w];
    for (std::size_t s = 0; s < sizes_.size(); ++s) {
      FieldFigures figures;
      figures.size = sizes_[s];
      // A change at a single frame does not depend on the window, so each pace repeats the same
      // share and frame.
      figures.largest_share_at_once = largest_share_[s];
      figures.largest_share_frame = largest_share_frame_[s];
      for (std::size_t k = 0; k < kinds; ++k) {
        const Found& found = found_[k][w][s];
        Worst& worst = k == 0 ? figures.general : figures.red;
        worst.flashes_per_second = found.transitions / 2.0;
        worst.last_frame = found.last_frame;
        // Held at 1 for a window that would begin before the first frame: last frame 100 with a
        // window of 71 gives 30, last frame 40 gives 1.
        worst.first_frame = std::max(1, found.last_frame - windows_[w] + 1);
        worst.field_x = found.field_x;
        worst.field_y = found.field_y;
        worst.most_of_a_field_over_limit = found.most_over_limit;
        int positions = 0;
        int over = 0;
        for (std::size_t f = 0; f < fields_.size(); ++f) {
          if (static_cast<std::size_t>(fields_[f].size) != s) {
            continue;
          }
          ++positions;
          if (field_over_[k][w][f] > field_area_limit) {
            ++over;
          }
        }
        // A size with no positions keeps its share of 0 rather than dividing by zero.
        if (positions > 0) {
          worst.share_of_fields_over_limit = static_cast<double>(over) / positions;
        }
      }
      pace.fields.push_back(figures);
    }
    pace.pixel_general_flashes_per_second = pixel_most_[0][w] / 2.0;
    pace.pixel_red_flashes_per_second = pixel_most_[1][w] / 2.0;
    paces.push_back(pace);
  }
  return paces;
}

// The names are matched to the paces by index, so there must be at least one for each, in the
// order the windows were given to the meter.
std::string table(const std::vector<std::string>& pace_names,
                  const std::vector<PaceFigures>& paces) {
  std::string out =
      "| Pace | Field (of 320 x 200) | General flashes/s | Where (frames; field at x, y) | Most of "
      "a field over 3/s | Fields over the limit | Red flashes/s | Where (frames; field at x, y) | "
      "Most of a field over 3/s | Fields over the limit | Most of a field changing at once |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|\n";
  std::array<char, 512> line{};
  const auto where = [](const Worst& w) {
    std::array<char, 64> text{};
    // No count above zero was reached in more than a quarter of a field, so there is no place to
    // show.
    if (w.last_frame == 0) {
      return std::string("-");
    }
    std::snprintf(text.data(), text.size(), "%d-%d; %d, %d", w.first_frame, w.last_frame, w.field_x,
                  w.field_y);
    return std::string(text.data());
  };
  for (std::size_t i = 0; i < paces.size(); ++i) {
    for (const FieldFigures& f : paces[i].fields) {
      // Shares become percentages here. They are rounded only for printing: 25.4% shows as 25 %
      // though it was counted as over the limit.
      std::snprintf(
          line.data(), line.size(),
          "| %s | %d x %d | %.1f | %s | %.0f %% | %.2f %% | %.1f | %s | %.0f %% | %.2f %% "
          "| %.0f %% (frame %d) |\n",
          pace_names[i].c_str(), f.size.width, f.size.height, f.general.flashes_per_second,
          where(f.general).c_str(), 100 * f.general.most_of_a_field_over_limit,
          100 * f.general.share_of_fields_over_limit, f.red.flashes_per_second,
          where(f.red).c_str(), 100 * f.red.most_of_a_field_over_limit,
          100 * f.red.share_of_fields_over_limit, 100 * f.largest_share_at_once,
          f.largest_share_frame);
      out += line.data();
    }
    // The last row of each pace is for the worst single pixel, so the columns about fields stay
    // empty.
    std::snprintf(line.data(), line.size(), "| %s | one pixel | %.1f | | | | %.1f | | | | |\n",
                  pace_names[i].c_str(), paces[i].pixel_general_flashes_per_second,
                  paces[i].pixel_red_flashes_per_second);
    out += line.data();
  }
  return out;
}

}  // namespace bench_flash
