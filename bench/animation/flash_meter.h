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
// for a larger screen or a nearer viewer. A field flashes when a quarter of
// it or more (the guideline's area limit) makes the same transition at the
// same frame, and its transitions count only when they alternate. Fields
// are tried at every few pixels' offset.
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
  double flashes_per_second = 0;  // transitions in the window, halved
  int first_frame = 0;            // the window, in frames counted from 1
  int last_frame = 0;
  int field_x = 0;  // the field's corner
  int field_y = 0;
  // Of all the field positions, the share whose worst second is over the
  // limit.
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
  // The transitions at one frame, each frame's numbers in a list per window.
  struct Counter {
    int window = 0;
    std::vector<int> recent;  // the frames of the alternating transitions in the window
    std::int8_t last = 0;
    int most = 0;
    int most_end = 0;
    void add(int frame, std::int8_t direction);
  };
  struct Field {
    FieldSize size;
    int x;
    int y;
    std::vector<Counter> general;  // one per window
    std::vector<Counter> red;
  };
  void add_to_fields(const std::vector<std::int32_t>& table, std::int8_t direction, bool red);

  std::vector<FieldSize> sizes_;
  std::vector<int> windows_;
  std::vector<Field> fields_;
  std::vector<double> largest_share_;
  std::vector<int> largest_share_frame_;
  std::vector<LuminanceTrack> general_tracks_;
  std::vector<RedTrack> red_tracks_;
  std::vector<std::vector<Counter>> pixel_general_;  // per pixel, per window
  std::vector<std::vector<Counter>> pixel_red_;
  int frames_ = 0;
};

// The figures as the README's table shows them.
std::string table(const std::vector<std::string>& pace_names,
                  const std::vector<PaceFigures>& paces);

}  // namespace bench_flash
