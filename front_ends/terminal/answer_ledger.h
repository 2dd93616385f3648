// What the terminal has been asked and has not answered yet, in one place.
//
// Every question the program asks the terminal ends with its device
// attributes, whose answer says the terminal has taken everything before:
// the start-up questions, then one after each frame, which paces the
// frames (AnswerWindow). The terminal answers in the order asked, so the
// first answers pay for the start-up questions and the rest for the
// frames', oldest first. An answer nothing is owed for (a terminal that
// doubles its answers, or one to a question forgotten at a stop) pays for
// nothing later: it is counted once and dropped.
//
// The way back, from a signal handler too, asks one more question and
// waits for every answer still owed, so that none reaches the shell as if
// typed: it reads published(), a lock-free atomic, kept up to date by
// publish().
#pragma once

#include <atomic>
#include <cstddef>

#include "front_ends/terminal/answer_window.h"
#include "machine/refresh_clock.h"

namespace front_ends::terminal {

class AnswerLedger {
 public:
  static_assert(std::atomic<long>::is_always_lock_free, "read by a signal handler");

  AnswerLedger() = default;
  AnswerLedger(const AnswerLedger&) = delete;
  AnswerLedger& operator=(const AnswerLedger&) = delete;

  // The terminal is asked afresh (the display opened again): nothing is
  // owed yet, and answers to questions before are not its own.
  void begin_start_up() {
    start_up_owed_ = 0;
    measured_from_ = 0;
    window_ = AnswerWindow(false);
  }
  // A start-up question went out (before any frame's).
  void start_up_asked() { ++start_up_owed_; }
  // The start's wait is over: the answers so far are taken, and the frames
  // are asked about from now on where the terminal answered at all.
  void start(long total_replies, bool terminal_answers, machine::Nanoseconds bare_round_trip_ns);
  // The terminal turned out to answer after all: its frames are asked
  // about from now on.
  void start_asking() { window_ = AnswerWindow(true); }

  // The answers seen by `now`, as a running total of every device
  // attributes reply: those not taken yet pay for what is owed. Returns
  // whether they were the last the start-up questions were owed.
  bool take_replies(long total_replies, machine::Nanoseconds now);

  // A frame of `frame_bytes` went out with its question after it.
  void frame_asked(machine::Nanoseconds now, std::size_t frame_bytes) {
    window_.question_sent(now, frame_bytes);
  }
  // The last frame's question was cut off with the frame and goes unasked.
  void frame_question_dropped() { window_.question_dropped(); }
  // A stop dropped what was on its way, the frames' questions too.
  void forget_frames() { window_.forget_outstanding(); }

  // The pacing's measure of the frames' answers.
  [[nodiscard]] AnswerWindow& window() { return window_; }
  [[nodiscard]] const AnswerWindow& window() const { return window_; }
  [[nodiscard]] bool asking() const { return window_.asking(); }

  [[nodiscard]] long start_up_owed() const { return start_up_owed_; }
  // Every answer still owed, start-up and frames'.
  [[nodiscard]] long owed() const { return start_up_owed_ + window_.outstanding(); }
  // How many replies in all have come once everything owed is answered,
  // and `more` questions after it.
  [[nodiscard]] long replies_when_answered(long more) const {
    return replies_taken_ + owed() + more;
  }

  // The picture changed its size: the link is measured again from the
  // first frame asked about after this.
  void measure_from_next_frame() {
    measured_from_ = window_.frames_answered() + window_.outstanding() + 1;
  }
  // Whether a frame of the current size has been answered since.
  [[nodiscard]] bool measured_since_change() const {
    return window_.frames_answered() >= measured_from_;
  }

  // Publishes what is owed for the way back; `all_written` says whether
  // the last frame's question has gone out (one still pending is not
  // asked yet). -1 while the terminal is not asked.
  void publish(bool all_written);
  [[nodiscard]] const std::atomic<long>& published() const { return published_; }

 private:
  long start_up_owed_ = 0;
  long replies_taken_ = 0;
  long measured_from_ = 0;
  AnswerWindow window_{false};
  std::atomic<long> published_{-1};
};

}  // namespace front_ends::terminal
