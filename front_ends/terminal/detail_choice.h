// How much of the picture a link carries: on a slow link a full-size frame
// takes the link so long that few frames reach the terminal, each seconds
// behind. A smaller picture (and for cells, shorter colour codes) keeps the
// picture moving and current; once the link carries more, it grows back,
// up to the full-size, exact picture.
//
// Each level is a picture of a given share of the full picture's width
// (and so of its height: it keeps 4:3), sampled at pixel centres, centred
// where the full picture would be. Level 0 is the full picture exactly as
// the mode shows it; for cells every later level names the stock 256
// colours, whose codes are less than half as long as 24-bit ones.
//
// The choice is made from what the frames' answers measured: the bytes a
// second the link carried, how far behind the picture shown is, and how
// many frames reached the terminal a second. It keeps what it has unless
// the level is clearly too much (the frames would come, or came, fewer than
// `least_frames_per_s`, or the picture falls more than `most_lag_ns`
// behind) or the next larger one clearly fits (its frame would take the
// link at most a `grow_share` of what the level may take, and the frames
// come twice as often as they must), so it does not flap between two
// levels a link carries about equally.
//
// The frames counted matter where the link's time for a frame alone does
// not tell: a frame that takes the link most of a tenth of a second goes
// alone on it (see AnswerWindow), and then a frame comes only every round
// trip, its own time on the link and the delay both ways.
#pragma once

#include <array>
#include <cstddef>

#include "machine/refresh_clock.h"

namespace front_ends::terminal {

inline constexpr int detail_levels = 11;
// Each level's width, in 64ths of the full picture's, down to a 32nd where
// the smallest picture allows it: a sixel frame's bytes follow its colours
// a band (each a line of its own, however few of its pixels), so they fall
// far more slowly than its pixels, and only a picture some 36 x 27 is
// small enough (about 5 KB) for ten frames a second over 100 KB/s.
inline constexpr int detail_parts = 64;
inline constexpr std::array<int, detail_levels> detail_widths = {64, 48, 32, 24, 16, 12,
                                                                 8,  6,  4,  3,  2};

struct DetailInputs {
  // What the link was measured to carry, in bytes a second; 0 while it is
  // not known (nothing is changed then).
  double bytes_per_s;
  // How far behind the picture shown is: its frame's answer's round trip.
  machine::Nanoseconds lag_ns;
  // The bytes a frame takes at each level; 0 where the level is not
  // possible (smaller than the smallest picture).
  std::array<std::size_t, detail_levels> frame_bytes;
  int current_level;
  // The frames that reached the terminal a second at this level while the
  // link held frames back (FrameRate); 0 while not known.
  double frames_per_s = 0;
};

struct DetailPolicy {
  // At least this many frames a second must fit through the link.
  double least_frames_per_s = 10;
  // A level is chosen so its frame takes the link at most this share of a
  // frame's time at least_frames_per_s: room for the round trip's answer.
  double fill_share = 0.4;
  // A larger level is taken only where its frame takes at most this share.
  double grow_share = 0.25;
  machine::Nanoseconds most_lag_ns = 600'000'000;
  // A larger level is taken only while the picture is this little behind.
  machine::Nanoseconds grow_lag_ns = 350'000'000;
};

int choose_detail(const DetailInputs& inputs, const DetailPolicy& policy = {});

// Counts the frames that reach the terminal a second, over a second at a
// time, told by their answers. Only a second in which the link held some
// frame back says what the link carries: frames that have nothing new to
// show come fewer however fast the link. Nor does a second with a stall in
// it, no frame sent for half a second (a terminal that stopped reading for
// a while, as an SSH channel does when its window is full, or a stop):
// the count starts again after it.
class FrameRate {
 public:
  static constexpr machine::Nanoseconds span_ns = 1'000'000'000;
  static constexpr machine::Nanoseconds stall_ns = 500'000'000;

  // Forgets what was counted: the picture changed size.
  void restart() {
    start_ns_ = -1;
    frames_per_s_ = 0;
  }
  // A frame is sent at `now`: by then `answered` frames have been answered
  // and `held_back` frames held back for want of answers, counted from any
  // start.
  void count(machine::Nanoseconds now, long answered, long held_back);
  // Over the last whole second counted; 0 while none was.
  [[nodiscard]] double frames_per_s() const { return frames_per_s_; }

 private:
  machine::Nanoseconds start_ns_ = -1;
  machine::Nanoseconds last_ns_ = 0;
  long start_answered_ = 0;
  long start_held_back_ = 0;
  double frames_per_s_ = 0;
};

}  // namespace front_ends::terminal
