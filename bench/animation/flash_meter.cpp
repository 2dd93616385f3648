#include "flash_meter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace bench_flash {

namespace {

constexpr float general_change = 0.10F;
constexpr float darker_below = 0.80F;
constexpr float red_change = 20.0F;
constexpr double saturated_red = 0.8;
// Where no saturated red has been seen since the last transition.
constexpr float no_saturated_low = std::numeric_limits<float>::infinity();
constexpr float no_saturated_high = -std::numeric_limits<float>::infinity();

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
  if (track.last >= 0) {
    track.high = std::max(track.high, value);
    if (track.high - value >= general_change && value < darker_below) {
      track.last = -1;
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
    if ((saturated && track.high - value > red_change) ||
        track.highest_saturated - value > red_change) {
      track.last = -1;
      track.low = value;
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

constexpr int table_width = machine::frame_width + 1;
constexpr int table_height = machine::frame_height + 1;

// A summed-area table of the pixels that made a transition.
std::size_t cell(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

void sum_up(const std::vector<std::uint8_t>& marks, std::vector<std::int32_t>& table) {
  std::fill(table.begin(), table.begin() + table_width, 0);
  for (int y = 0; y < machine::frame_height; ++y) {
    std::int32_t row = 0;
    table[cell(0, y + 1, table_width)] = 0;
    for (int x = 0; x < machine::frame_width; ++x) {
      row += marks[cell(x, y, machine::frame_width)];
      table[cell(x + 1, y + 1, table_width)] = table[cell(x + 1, y, table_width)] + row;
    }
  }
}

std::int32_t area(const std::vector<std::int32_t>& table, int x, int y, FieldSize size) {
  const auto at = [&](int tx, int ty) { return table[cell(tx, ty, table_width)]; };
  return at(x + size.width, y + size.height) - at(x, y + size.height) - at(x + size.width, y) +
         at(x, y);
}

}  // namespace

int frames_per_second_window(int refreshes_per_frame) {
  // The frames shown at refreshes 0, r, 2r, ... that fall within 1 s.
  const double period = 1.0 / (25'175'000.0 / (800.0 * 449.0));
  return static_cast<int>(std::floor(1.0 / (period * refreshes_per_frame))) + 1;
}

void FlashMeter::Counter::add(int frame, std::int8_t direction) {
  if (direction == last) {
    return;
  }
  last = direction;
  recent.push_back(frame);
  const auto gone =
      std::find_if(recent.begin(), recent.end(), [&](int f) { return frame - f < window; });
  recent.erase(recent.begin(), gone);
  if (static_cast<int>(recent.size()) > most) {
    most = static_cast<int>(recent.size());
    most_end = frame;
  }
}

FlashMeter::FlashMeter(std::vector<FieldSize> fields, std::vector<int> windows, int field_step)
    : sizes_(std::move(fields)),
      windows_(std::move(windows)),
      largest_share_(sizes_.size(), 0.0),
      largest_share_frame_(sizes_.size(), 0),
      general_tracks_(machine::frame_bytes),
      red_tracks_(machine::frame_bytes) {
  std::vector<Counter> counters;
  for (const int window : windows_) {
    Counter counter;
    counter.window = window;
    counters.push_back(counter);
  }
  for (const FieldSize size : sizes_) {
    for (int y = 0; y + size.height <= machine::frame_height; y += field_step) {
      for (int x = 0; x + size.width <= machine::frame_width; x += field_step) {
        fields_.push_back(Field{size, x, y, counters, counters});
      }
    }
  }
  pixel_general_.assign(machine::frame_bytes, counters);
  pixel_red_.assign(machine::frame_bytes, counters);
}

void FlashMeter::add_frame(const std::uint8_t* frame_memory, const machine::Dac& dac) {
  ++frames_;
  std::array<Measures, machine::dac_entries> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const machine::DisplayColour c = machine::display_colour(dac[i]);
    const double r = linear(c.red);
    const double g = linear(c.green);
    const double b = linear(c.blue);
    const double sum = r + g + b;
    const bool red = sum > 0 && r / sum >= saturated_red;
    colours[i] = Measures{static_cast<float>(0.2126 * r + 0.7152 * g + 0.0722 * b),
                          static_cast<float>(std::max(0.0, (r - g - b) * 320.0)), red};
  }
  std::array<std::vector<std::uint8_t>, 4> marks;  // general darker, brighter; red likewise
  for (auto& m : marks) {
    m.assign(machine::frame_bytes, 0);
  }
  std::array<bool, 4> any{};
  for (std::size_t p = 0; p < machine::frame_bytes; ++p) {
    const Measures m = colours[frame_memory[p]];
    LuminanceTrack& g = general_tracks_[p];
    RedTrack& r = red_tracks_[p];
    if (frames_ == 1) {
      g = LuminanceTrack{m.luminance, m.luminance, 0};
      r = RedTrack{m.red, m.red, m.saturated_red ? m.red : no_saturated_low,
                   m.saturated_red ? m.red : no_saturated_high, 0};
      continue;
    }
    const std::int8_t general = follow_luminance(m.luminance, g);
    const std::int8_t red = follow_red(m.red, m.saturated_red, r);
    if (general != 0) {
      const std::size_t k = general < 0 ? 0 : 1;
      marks[k][p] = 1;
      any[k] = true;
      for (Counter& c : pixel_general_[p]) {
        c.add(frames_, general);
      }
    }
    if (red != 0) {
      const std::size_t k = red < 0 ? 2 : 3;
      marks[k][p] = 1;
      any[k] = true;
      for (Counter& c : pixel_red_[p]) {
        c.add(frames_, red);
      }
    }
  }
  std::vector<std::int32_t> darker(table_width * table_height, 0);
  std::vector<std::int32_t> brighter(table_width * table_height, 0);
  for (int kind = 0; kind < 2; ++kind) {
    const std::size_t dark = kind == 0 ? 0 : 2;
    if (!any[dark] && !any[dark + 1]) {
      continue;
    }
    sum_up(marks[dark], darker);
    sum_up(marks[dark + 1], brighter);
    for (Field& field : fields_) {
      const double pixels = static_cast<double>(field.size.width) * field.size.height;
      const double dark_share = area(darker, field.x, field.y, field.size) / pixels;
      const double bright_share = area(brighter, field.x, field.y, field.size) / pixels;
      const double share = std::max(dark_share, bright_share);
      if (kind == 0) {
        const auto s = static_cast<std::size_t>(std::find_if(sizes_.begin(), sizes_.end(),
                                                             [&](FieldSize z) {
                                                               return z.width == field.size.width &&
                                                                      z.height == field.size.height;
                                                             }) -
                                                sizes_.begin());
        if (share > largest_share_[s]) {
          largest_share_[s] = share;
          largest_share_frame_[s] = frames_;
        }
      }
      if (share >= field_area_limit) {
        const std::int8_t direction = dark_share >= bright_share ? -1 : 1;
        for (Counter& c : kind == 0 ? field.general : field.red) {
          c.add(frames_, direction);
        }
      }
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
      figures.largest_share_at_once = largest_share_[s];
      figures.largest_share_frame = largest_share_frame_[s];
      int positions = 0;
      int general_over = 0;
      int red_over = 0;
      for (const Field& field : fields_) {
        if (field.size.width != sizes_[s].width || field.size.height != sizes_[s].height) {
          continue;
        }
        ++positions;
        const auto note = [&](const Counter& c, Worst& worst, int& over) {
          const double flashes = c.most / 2.0;
          if (flashes > flash_limit_per_second) {
            ++over;
          }
          if (flashes > worst.flashes_per_second) {
            worst.flashes_per_second = flashes;
            worst.last_frame = c.most_end;
            worst.first_frame = std::max(1, c.most_end - c.window + 1);
            worst.field_x = field.x;
            worst.field_y = field.y;
          }
        };
        note(field.general[w], figures.general, general_over);
        note(field.red[w], figures.red, red_over);
      }
      if (positions > 0) {
        figures.general.share_of_fields_over_limit = static_cast<double>(general_over) / positions;
        figures.red.share_of_fields_over_limit = static_cast<double>(red_over) / positions;
      }
      pace.fields.push_back(figures);
    }
    for (std::size_t p = 0; p < pixel_general_.size(); ++p) {
      pace.pixel_general_flashes_per_second =
          std::max(pace.pixel_general_flashes_per_second, pixel_general_[p][w].most / 2.0);
      pace.pixel_red_flashes_per_second =
          std::max(pace.pixel_red_flashes_per_second, pixel_red_[p][w].most / 2.0);
    }
    paces.push_back(pace);
  }
  return paces;
}

std::string table(const std::vector<std::string>& pace_names,
                  const std::vector<PaceFigures>& paces) {
  std::string out =
      "| Pace | Field (of 320 x 200) | General flashes/s, worst | Where (frames) | Fields over 3/s "
      "| Red flashes/s, worst | Where (frames) | Fields over 3/s | Most of a field at once |\n"
      "|---|---|---|---|---|---|---|---|---|\n";
  std::array<char, 512> line{};
  for (std::size_t i = 0; i < paces.size(); ++i) {
    for (const FieldFigures& f : paces[i].fields) {
      std::snprintf(line.data(), line.size(),
                    "| %s | %d x %d | %.1f | %d-%d | %.2f %% | %.1f | %d-%d | %.2f %% | %.0f %% "
                    "(frame %d) |\n",
                    pace_names[i].c_str(), f.size.width, f.size.height,
                    f.general.flashes_per_second, f.general.first_frame, f.general.last_frame,
                    100 * f.general.share_of_fields_over_limit, f.red.flashes_per_second,
                    f.red.first_frame, f.red.last_frame, 100 * f.red.share_of_fields_over_limit,
                    100 * f.largest_share_at_once, f.largest_share_frame);
      out += line.data();
    }
    std::snprintf(line.data(), line.size(), "| %s | one pixel | %.1f | | | %.1f | | | |\n",
                  pace_names[i].c_str(), paces[i].pixel_general_flashes_per_second,
                  paces[i].pixel_red_flashes_per_second);
    out += line.data();
  }
  return out;
}

}  // namespace bench_flash
