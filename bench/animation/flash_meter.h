// Flashes in the program's pictures, by WCAG 2.x's definitions for
// guideline 2.3.1 (three flashes or below threshold).
//
// Each pixel's relative luminance comes from the 8-bit colour the display
// shows for its DAC entry (machine::display_colour), linearised as sRGB.
// A transition of a pixel is a change of its relative luminance by 0.10 or
// more, in one direction, from the brightest (or darkest) it was since its
// last transition the other way, with the darker of the two below 0.80: a
// change spread over several frames is one transition, as the eye sees it.
// A flash is a pair of opposing transitions. A red transition is the same
// on (R - G - B) x 320 of the linear components (negative taken as 0), by
// more than 20, where at least one of its two states is a saturated red,
// R / (R + G + B) >= 0.8: the measure is the same on both sides of that
// bound, so a colour that crosses it without changing much makes none.
//
// A field is a rectangle of the picture the size of a 10-degree field of
// view: WCAG takes 341 x 256 pixels of a 1024 x 768 screen for a typical
// viewing distance, a third of the picture each way; smaller fields stand
// for a larger screen or a nearer viewer. The guideline's limit is on the
// area that flashes: content passes when its flashes that occur together
// cover no more than a quarter of any field. So a field's flashes a second
// are the most that more than a quarter of it reaches, each of those pixels
// flashing so often within the same second: pixels that flash together
// count together whether or not their changes fall on the same frame, and
// parts that each flash slowly, in turn, do not make one fast flash. Parts
// that flash against each other (one darkening as the other brightens) count
// as flashing, as the guideline's exception only for fine, balanced patterns
// says. Fields are tried at every few pixels' offset.
//
// Flashes a second are counted in every window of one second of display:
// the frames shown within a second at the pace given (71 at the full pace,
// 36 calm, where each frame is held for two refreshes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/front_end.h"

namespace bench_flash {

inline constexpr double flash_limit_per_second = 3.0;
inline constexpr double field_area_limit = 0.25;

struct FieldSize {
  int width;
  int height;
};

// The worst that was found, for one kind of flash (general or red).
struct Worst {
  // The most flashes a second that more than a quarter of one field made,
  // each of its pixels in the same second: half its transitions.
  double flashes_per_second = 0;
  int first_frame = 0;  // that second, in frames counted from 1
  int last_frame = 0;
  int field_x = 0;  // the field's corner
  int field_y = 0;
  // The largest share of one field whose pixels flash more than three times
  // in the same second: over a quarter is over the guideline's limit.
  double most_of_a_field_over_limit = 0;
  // Of all the field positions, the share that is over the limit.
  double share_of_fields_over_limit = 0;
};

struct FieldFigures {
  FieldSize size;
  Worst general;
  Worst red;
  // The largest share of a field that made one transition at one frame,
  // and where.
  double largest_share_at_once = 0;
  int largest_share_frame = 0;
};

struct PaceFigures {
  int frames_per_window = 0;
  std::vector<FieldFigures> fields;
  // The most flashes a second of any one pixel.
  double pixel_general_flashes_per_second = 0;
  double pixel_red_flashes_per_second = 0;
};

// The frames of one second of display at a pace of `refreshes_per_frame`
// refreshes of 70.086 a second.
int frames_per_second_window(int refreshes_per_frame);

class FlashMeter {
 public:
  // One PaceFigures per window length in `windows` (frames a second), fields
  // tried every `field_step` pixels each way.
  FlashMeter(std::vector<FieldSize> fields, std::vector<int> windows, int field_step = 4);
  // The next frame shown.
  void add_frame(const std::uint8_t* frame_memory, const machine::Dac& dac);
  [[nodiscard]] std::vector<PaceFigures> figures() const;

  // One pixel's course since its last transition; last is that transition:
  // +1 brighter, -1 darker, 0 none yet.
  struct LuminanceTrack {
    float low = 0;
    float high = 0;
    std::int8_t last = 0;
  };
  struct RedTrack {
    float low = 0;
    float high = 0;
    float lowest_saturated = 0;  // of the states that were a saturated red
    float highest_saturated = 0;
    std::int8_t last = 0;
  };

 private:
  static constexpr int kinds = 2;  // general, red
  struct Field {
    int size;  // in sizes_
    int x;
    int y;
  };
  // What was found for one kind, one window and one field size.
  struct Found {
    int transitions = 0;  // made by more than a quarter of a field
    int last_frame = 0;
    int field_x = 0;
    int field_y = 0;
    double most_over_limit = 0;
  };
  void measure_fields(int kind, std::size_t window);

  std::vector<FieldSize> sizes_;
  std::vector<int> windows_;
  int field_step_;
  std::vector<Field> fields_;
  std::vector<double> largest_share_;
  std::vector<int> largest_share_frame_;
  std::vector<LuminanceTrack> general_tracks_;
  std::vector<RedTrack> red_tracks_;
  // Each pixel's transitions so far, and as they stood at each of the last
  // frames (a ring as long as the longest window), per kind.
  std::vector<std::vector<std::uint16_t>> transitions_;
  std::vector<std::vector<std::uint16_t>> history_;
  int history_frames_ = 0;
  // Per kind and window: the most of each field over the limit, what was
  // found per size, and the most transitions of one pixel in a window.
  std::vector<std::vector<std::vector<double>>> field_over_;
  std::vector<std::vector<std::vector<Found>>> found_;
  std::vector<std::vector<int>> pixel_most_;
  // Scratch for one kind and window at one frame.
  std::vector<std::uint16_t> counts_;
  std::vector<std::int32_t> table_;
  int frames_ = 0;
};

// The figures as the README's table shows them.
std::string table(const std::vector<std::string>& pace_names,
                  const std::vector<PaceFigures>& paces);

}  // namespace bench_flash
