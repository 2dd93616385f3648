#include "front_ends/terminal/terminal_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "front_ends/terminal/terminal_restore.h"
#include "host/host_signals.h"

namespace front_ends::terminal {

TerminalWait wait_for_terminal(int fd, short events, machine::Nanoseconds deadline,
                               machine::HostClock& clock) {
  const machine::Nanoseconds ns = deadline - clock.now();
  if (ns <= 0) {
    return TerminalWait::timed_out;
  }
  const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                         static_cast<long>(ns % 1'000'000'000)};
  pollfd p{fd, events, 0};
  const int ready = ::ppoll(&p, 1, &timeout, nullptr);
  if (ready > 0) {
    return TerminalWait::ready;
  }
  return ready == 0 ? TerminalWait::timed_out : TerminalWait::interrupted;
}

std::string_view rest_of_command_begun(std::string_view output, std::size_t written) {
  if (written == 0 || written >= output.size()) {
    return {};
  }
  // Our commands are far shorter than this; the bound keeps the search
  // from reading back through a whole sixel image at every write.
  const std::size_t from = written > TerminalRestore::max_sequence_rest
                               ? written - TerminalRestore::max_sequence_rest
                               : 0;
  // Begun once its ESC has gone, even where its '_' has not.
  const std::size_t start = output.substr(from, written + 1 - from).rfind("\x1b_");
  if (start == std::string_view::npos || from + start >= written) {
    return {};
  }
  const std::size_t end = output.find("\x1b\\", from + start + 2);
  if (end == std::string_view::npos) {
    return "\x1b\\";
  }
  if (end + 2 <= written) {
    return {};
  }
  return output.substr(written, end + 2 - written);
}

void TerminalWriter::attach(int fd) {
  fd_ = fd;
  output_.clear();
  written_ = 0;
  hung_up_ = false;
  if (fd >= 0 && output_.capacity() < (1 << 21)) {
    output_.reserve(1 << 21);
  }
}

void TerminalWriter::drop() {
  output_.clear();
  written_ = 0;
  TerminalRestore::set_sequence_rest({});
}

void TerminalWriter::write_now() {
  while (written_ < output_.size()) {
    host::HostSignals::hold_stops();
    if (TerminalRestore::screen_given_back()) {
      // Given back for a stop: what was owed belongs to a screen that is
      // no longer there.
      host::HostSignals::release_stops();
      break;
    }
    const ssize_t n = ::write(fd_, output_.data() + written_, output_.size() - written_);
    if (n > 0) {
      written_ += static_cast<std::size_t>(n);
      // Before a stop can be taken: its way back finishes what was begun.
      if (written_ < output_.size()) {
        TerminalRestore::set_sequence_rest(rest_of_command_begun(output_, written_));
      }
      host::HostSignals::release_stops();
      continue;
    }
    host::HostSignals::release_stops();
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the terminal is busy; the rest goes at the next chance
    }
    hung_up_ = true;  // the terminal is gone
    break;
  }
  drop();
}

void TerminalWriter::write_until(machine::Nanoseconds deadline) {
  write_now();
  while (!output_.empty() && !hung_up_) {
    const machine::Nanoseconds wake = std::min(deadline, clock_.now() + rest_ns);
    clock_.sleep_until(wake);
    if (wake == deadline) {
      return;
    }
    const std::size_t owed = output_.size() - written_;
    write_now();
    if (!output_.empty() && output_.size() - written_ == owed) {
      // Not read at all meanwhile: wait for the terminal instead of waking
      // in vain.
      const TerminalWait waited = wait_for_terminal(fd_, POLLOUT, deadline, clock_);
      if (waited == TerminalWait::timed_out) {
        return;
      }
      if (waited == TerminalWait::ready) {
        write_now();
      }
    }
  }
}

bool TerminalWriter::write_by(std::string_view text, machine::Nanoseconds deadline) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return false;
    }
    if (wait_for_terminal(fd_, POLLOUT, deadline, clock_) == TerminalWait::timed_out) {
      return false;
    }
  }
  return true;
}

bool TerminalWriter::finish(std::size_t length, machine::Nanoseconds deadline) {
  const std::string_view owed = unwritten().substr(0, length);
  const bool written = write_by(owed, deadline);
  drop();
  return written;
}

}  // namespace front_ends::terminal
