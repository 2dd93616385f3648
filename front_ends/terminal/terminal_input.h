// What the terminal sends: the keys typed, with the replies to the
// program's questions taken out of them, timed on the front-end's clock.
//
// A lone Esc byte looks exactly like the first byte of a key's sequence
// or of a reply, so what may be either waits: escape_wait for a key's
// sequence, reply_piece_wait while a reply may be on its way (over a slow
// link one comes in pieces, the first a lone ESC). An Esc key pressed
// meanwhile is taken after that wait, or at once when held (it repeats),
// or as soon as the next answer comes, as what follows it is then the
// answer's own ESC.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "front_ends/terminal/key_decoder.h"
#include "front_ends/terminal/terminal_queries.h"
#include "machine/front_end.h"
#include "machine/refresh_clock.h"

namespace front_ends::terminal {

class TerminalInput {
 public:
  // How long a lone Esc byte waits for the rest of a sequence.
  static constexpr auto escape_wait = std::chrono::milliseconds(25);
  // How long it waits while the terminal may still be answering.
  static constexpr auto reply_piece_wait = std::chrono::milliseconds(500);
  // The most input taken at a refresh: more than keys and replies ever come
  // to, and little enough that a flood of bytes cannot hold up the frames.
  static constexpr std::size_t max_input_per_refresh = 4096;

  explicit TerminalInput(machine::HostClock& clock);

  // Takes bytes the terminal sent; whether keys came, or the start of a
  // reply.
  bool take(std::span<const std::uint8_t> bytes);
  // Reads what the terminal has sent, and before it the keys a stop's
  // giving back read while it waited for answers (typed before what the
  // terminal holds now); whether keys came or a reply begun. False in
  // `*gone` means the terminal has hung up.
  bool read_from(int tty, bool* gone);
  // Replies may come until `until`, besides the frames' answers.
  void await_replies_until(machine::Nanoseconds until) { replies_awaited_until_ = until; }
  // After a refresh's reading (`got_bytes` from read_from): a sequence
  // begun that has waited its time is taken as typed. `answer_owed`: a
  // frame's answer may still come.
  void settle(bool got_bytes, bool answer_owed);
  // Hands the keys decoded so far to the keyboard, oldest first.
  void deliver(machine::KeyboardController& keyboard);

  [[nodiscard]] const TerminalReport& report() const { return replies_.report(); }

 private:
  machine::HostClock& clock_;
  ReplyFilter replies_;
  KeyDecoder decoder_;
  std::vector<std::uint8_t> keys_;
  std::vector<std::uint8_t> scan_codes_;
  machine::Nanoseconds last_input_ = 0;
  machine::Nanoseconds replies_awaited_until_ = 0;
};

}  // namespace front_ends::terminal
