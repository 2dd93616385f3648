#include "front_ends/terminal/terminal_input.h"

#include <unistd.h>

#include <cerrno>

#include "front_ends/terminal/terminal_restore.h"
#include "host/host_signals.h"

namespace front_ends::terminal {

TerminalInput::TerminalInput(machine::HostClock& clock) : clock_(clock) {
  keys_.reserve(4096);
  scan_codes_.reserve(256);
}

bool TerminalInput::take(std::span<const std::uint8_t> bytes) {
  keys_.clear();
  replies_.filter(bytes, keys_);
  decoder_.decode(keys_, scan_codes_);
  // The frames' answers come all the time; only keys, or a reply begun,
  // say that more of a sequence may be on its way.
  if (keys_.empty() && !replies_.has_pending()) {
    return false;
  }
  last_input_ = clock_.now();
  return true;
}

bool TerminalInput::read_from(int tty, bool* gone) {
  std::uint8_t buffer[4096];
  bool got_bytes = false;
  host::HostSignals::hold_stops();
  const std::size_t kept = TerminalRestore::take_kept_input(buffer, sizeof buffer);
  host::HostSignals::release_stops();
  if (kept > 0) {
    got_bytes = take({buffer, kept});
  }
  for (std::size_t taken = 0; taken < max_input_per_refresh; taken += sizeof buffer) {
    const ssize_t n = ::read(tty, buffer, sizeof buffer);
    if (n > 0) {
      // The frames' answers, and replies to the start-up queries that came
      // late: they are no keys.
      got_bytes = take({buffer, static_cast<std::size_t>(n)}) || got_bytes;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EIO) {
      *gone = true;
    }
    break;
  }
  return got_bytes;
}

void TerminalInput::settle(bool got_bytes, bool answer_owed) {
  if (got_bytes) {
    return;
  }
  const machine::Nanoseconds now = clock_.now();
  const bool replies_may_come = now < replies_awaited_until_ || answer_owed;
  const auto waited = [&](std::chrono::nanoseconds wait) {
    return now - last_input_ >= wait.count();
  };
  if (replies_.has_pending()) {
    if (waited(replies_may_come ? reply_piece_wait : escape_wait)) {
      keys_.clear();
      replies_.expire(keys_);
      decoder_.decode(keys_, scan_codes_);
      decoder_.expire(scan_codes_);
    }
  } else if (decoder_.has_pending() && waited(escape_wait)) {
    // The filter has passed it on as no reply: only a key's sequence may
    // still follow.
    decoder_.expire(scan_codes_);
  }
}

void TerminalInput::deliver(machine::KeyboardController& keyboard) {
  for (const std::uint8_t code : scan_codes_) {
    keyboard.deliver(code);
  }
  scan_codes_.clear();
}

}  // namespace front_ends::terminal
