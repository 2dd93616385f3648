// The bytes on their way to the terminal, and every wait for it, on one
// clock.
//
// The terminal is written without blocking: what it does not take at once
// stays pending and goes at the next chance, so a terminal behind a slow
// link holds up neither the keys nor the pacing. Where the program has to
// wait for the terminal (the start's questions, the end's way back) it
// waits up to a deadline on the clock it was given, never without bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "machine/refresh_clock.h"

namespace front_ends::terminal {

enum class TerminalWait { ready, timed_out, interrupted };

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or `deadline`
// on `clock`, however long that is on the clock itself: a wait that has
// timed out is over, whatever a clock of a test's own reads.
TerminalWait wait_for_terminal(int fd, short events, machine::Nanoseconds deadline,
                               machine::HostClock& clock);

// Where the first `written` bytes of `output` have gone to the terminal:
// the rest of the graphics command (an APC, ESC _ ... ESC \) they stop
// inside, up to and with its ST, or only an ST where the command does not
// end in `output`; empty where they stop outside one.
std::string_view rest_of_command_begun(std::string_view output, std::size_t written);

class TerminalWriter {
 public:
  // How long writing rests when the terminal is full. A pseudo-terminal
  // holds some 12 KB and is read a few kilobytes at a time: waking the
  // moment it has any room would take a write for every small piece read;
  // a short rest lets it empty, so one write refills it.
  static constexpr machine::Nanoseconds rest_ns = 300'000;

  explicit TerminalWriter(machine::HostClock& clock) : clock_(clock) {}

  // Writes to `fd` from now on (-1: nowhere), with nothing pending.
  void attach(int fd);

  // What is still to go: the front-end appends its frames and texts here.
  [[nodiscard]] std::string& pending() { return output_; }
  // Whether everything put out has been written.
  [[nodiscard]] bool empty() const { return output_.empty(); }
  [[nodiscard]] std::string_view unwritten() const {
    return std::string_view(output_).substr(written_);
  }
  // The terminal is gone: writing failed other than for want of room.
  [[nodiscard]] bool hung_up() const { return hung_up_; }

  // Writes what the terminal takes now, without waiting. What belonged to
  // a screen a stop has given back since is dropped, not written.
  void write_now();
  // Writes what is pending until it has all gone or the deadline.
  void write_until(machine::Nanoseconds deadline);
  // Writes `text` itself, ahead of nothing pending, waiting for the
  // terminal up to the deadline; false when it did not take it all.
  bool write_by(std::string_view text, machine::Nanoseconds deadline);
  // Forgets what is pending.
  void drop();
  // The end of the output: writes the first `length` bytes of what is
  // unwritten (where the caller may cut it off), up to the deadline, and
  // drops the rest; true when those bytes all went.
  bool finish(std::size_t length, machine::Nanoseconds deadline);

 private:
  machine::HostClock& clock_;
  int fd_ = -1;
  std::string output_;
  std::size_t written_ = 0;
  bool hung_up_ = false;
};

}  // namespace front_ends::terminal
