// The emulated adapter's vertical refresh, as a schedule on the host's clock.
//
// Mode 13h scans 449 lines of 800 dot clocks at 25.175 MHz: 70.086 refreshes
// a second. A frame the program completes is shown at the next refresh, and
// the program waits for that refresh before it composes the next one, so
// frame n appears about n / 70.086 s after the first. The refreshes lie on a
// fixed grid from the first one: sleeping to an absolute deadline never
// drifts, and a frame that is late simply takes a later refresh, so the
// frames after it are not hurried to catch up.
#pragma once

#include <cstdint>

namespace machine {

// 25,175,000 / (800 x 449) refreshes a second.
inline constexpr double refresh_hz = 25'175'000.0 / (800.0 * 449.0);

// How often the adapter's picture changes: at every refresh, as the program
// was written (70.086 frames a second), or calm, at every second refresh
// (35.043 a second). Its palette ramps climb from black to bright and drop
// straight back, so at the full pace parts of the picture flash faster than
// some viewers can safely watch; calm shows the same frames, each held for
// two refreshes. The value is the refreshes each frame is shown for.
enum class Pace : std::uint8_t { full = 1, calm = 2 };

// A point in time in nanoseconds on a monotonic clock.
using Nanoseconds = std::int64_t;

// The time of refresh k after the first, k >= 0: k x 800 x 449 / 25.175 MHz,
// exact to the nanosecond however long the run.
Nanoseconds refresh_offset(std::int64_t k);

// Which refresh shows each frame. Pure: the caller says what time it is.
// At the calm pace only every second refresh of the grid takes a new frame,
// counted from the first.
class RefreshSchedule {
 public:
  explicit RefreshSchedule(Pace pace = Pace::full) : step_(static_cast<std::int64_t>(pace)) {}
  // The refresh at which a frame completed at now is shown: the first one
  // at or after now, on the pace's refreshes, that has not shown a frame
  // yet. The first call sets the grid: its frame is shown at once.
  Nanoseconds next_refresh(Nanoseconds now);
  // For a host that runs the program only at frames of its own (the page):
  // the pace's refreshes that have come by now and have not shown a frame
  // yet, each to be given one. The first call sets the grid, with one due.
  std::int64_t refreshes_due(Nanoseconds now);
  // Refreshes of the grid between one frame and the next.
  [[nodiscard]] std::int64_t refreshes_per_frame() const { return step_; }
  // Refreshes since the first one, of the refresh last handed out.
  [[nodiscard]] std::int64_t refresh_index() const { return index_; }
  [[nodiscard]] bool started() const { return started_; }
  // When refresh k after the first comes, on the host's clock.
  [[nodiscard]] Nanoseconds time_of_refresh(std::int64_t k) const {
    return first_ + refresh_offset(k);
  }

 private:
  std::int64_t step_;
  bool started_ = false;
  Nanoseconds first_ = 0;
  std::int64_t index_ = 0;
};

// The host clock the pacing reads and sleeps on: the host's monotonic clock
// (host/monotonic_clock.h); tests put in their own.
class HostClock {
 public:
  HostClock() = default;
  HostClock(const HostClock&) = delete;
  HostClock& operator=(const HostClock&) = delete;
  virtual ~HostClock() = default;
  virtual Nanoseconds now() = 0;
  // Returns at deadline or later; at once if it has passed.
  virtual void sleep_until(Nanoseconds deadline) = 0;
};

// The refreshes of a front-end that sleeps until each is due: the window's
// and the terminal's.
class RefreshClock {
 public:
  explicit RefreshClock(HostClock& clock, Pace pace = Pace::full)
      : clock_(clock), schedule_(pace) {}
  // The refresh that shows the frame just completed, without waiting: a
  // front-end may do its own work until then.
  Nanoseconds next_refresh() { return schedule_.next_refresh(clock_.now()); }
  // Sleeps until the refresh that shows the frame just completed; returns
  // that refresh's time.
  Nanoseconds wait_for_next_refresh();
  [[nodiscard]] const RefreshSchedule& schedule() const { return schedule_; }
  [[nodiscard]] HostClock& clock() const { return clock_; }

 private:
  HostClock& clock_;
  RefreshSchedule schedule_;
};

}  // namespace machine
