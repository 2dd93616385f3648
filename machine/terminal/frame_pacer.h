// Holds each refresh to the emulated adapter's rate, 70.086 times a
// second, the rate of mode 13h on a VGA (a 25.175 MHz dot clock over
// 800 x 449 clocks a frame). A refresh that comes late is not made up for:
// the next one is a whole period after it, so a slow stretch never turns
// into a burst of frames.
#pragma once

#include <chrono>

namespace machine::terminal {

inline constexpr double refresh_hz = 25'175'000.0 / (800.0 * 449.0);

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // Sleeps until the next refresh is due.
  void wait_for_next_refresh();
  // When the next wait_for_next_refresh returns, as things stand.
  [[nodiscard]] Clock::time_point next_due() const;
  // How many refreshes were due while the program was still busy.
  [[nodiscard]] long missed_refreshes() const { return missed_; }

  static constexpr Clock::duration period =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refresh_hz));

 private:
  Clock::time_point next_{};
  bool started_ = false;
  long missed_ = 0;
};

}  // namespace machine::terminal
