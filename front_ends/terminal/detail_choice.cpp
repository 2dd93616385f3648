/*
 * Picks the picture size a link can carry and measures the frame rate that helps decide it. A
 * higher level number is a smaller picture, so shrinking counts up and growing counts down.
 * choose_detail keeps no state; FrameRate does, and its rate of 0 means not known, which
 * choose_detail leaves out of account.
 */
#include "front_ends/terminal/detail_choice.h"

#include <algorithm>

namespace front_ends::terminal {

int choose_detail(const DetailInputs& inputs, const DetailPolicy& policy) {
  const int current = std::clamp(inputs.current_level, 0, detail_levels - 1);
  if (inputs.bytes_per_s <= 0) {
    return current;
  }
  const double frame_s = 1.0 / policy.least_frames_per_s;
  const auto link_s = [&](int level) {
    return static_cast<double>(inputs.frame_bytes[static_cast<std::size_t>(level)]) /
           inputs.bytes_per_s;
  };
  const auto possible = [&](int level) {
    return inputs.frame_bytes[static_cast<std::size_t>(level)] > 0;
  };
  const bool too_few = inputs.frames_per_s > 0 && inputs.frames_per_s < policy.least_frames_per_s;
  const bool too_much = link_s(current) > frame_s || inputs.lag_ns > policy.most_lag_ns || too_few;
  // By default a frame has 0.1 s, so at 100,000 bytes a second a smaller level should take at most
  // 4,000 bytes, while growing asks for 2,500.
  if (too_much) {
    // The largest level that fits with room; else the smallest possible.
    int level = current + 1;
    int smallest = current;
    for (; level < detail_levels; ++level) {
      if (!possible(level)) {
        continue;
      }
      smallest = level;
      if (link_s(level) <= policy.fill_share * frame_s) {
        return level;
      }
    }
    // This is still the current level if no smaller picture is possible.
    return smallest;
  }
  if (inputs.lag_ns > policy.grow_lag_ns ||
      (inputs.frames_per_s > 0 && inputs.frames_per_s < 2 * policy.least_frames_per_s)) {
    return current;
  }
  // Grows as far as the levels clearly fit, one step at least where the
  // next does.
  int level = current;
  while (level > 0 && possible(level - 1) && link_s(level - 1) <= policy.grow_share * frame_s) {
    --level;
  }
  return level;
}

// Every call moves last_ns_ on, so a stall is a gap between two calls, not a long span; the frame
// after it opens a new span.
void FrameRate::count(machine::Nanoseconds now, long answered, long held_back) {
  const bool stalled = now - last_ns_ > stall_ns;
  last_ns_ = now;
  if (start_ns_ >= 0 && stalled) {
    restart();
  }
  if (start_ns_ < 0) {
    start_ns_ = now;
    start_answered_ = answered;
    start_held_back_ = held_back;
    return;
  }
  const machine::Nanoseconds spent_ns = now - start_ns_;
  if (spent_ns < span_ns) {
    return;
  }
  // 12 answers in 1.2 s give 10 a second; a span with no frame held back sets the rate to 0.
  frames_per_s_ = held_back > start_held_back_ ? static_cast<double>(answered - start_answered_) *
                                                     1e9 / static_cast<double>(spent_ns)
                                               : 0;
  start_ns_ = now;
  start_answered_ = answered;
  start_held_back_ = held_back;
}

}  // namespace front_ends::terminal
