/*
 * Sets a running total of replies against what is owed, start-up questions first and frames after,
 * so that each reply counts once.
 */
#include "front_ends/terminal/answer_ledger.h"

#include <algorithm>

namespace front_ends::terminal {

void AnswerLedger::start(long total_replies, bool terminal_answers,
                         machine::Nanoseconds bare_round_trip_ns) {
  const long answers = std::max(0L, total_replies - replies_taken_);
  replies_taken_ = std::max(replies_taken_, total_replies);
  start_up_owed_ = std::max(0L, start_up_owed_ - answers);
  window_ = AnswerWindow(terminal_answers);
  window_.set_bare_round_trip(bare_round_trip_ns);
}

bool AnswerLedger::take_replies(long total_replies, machine::Nanoseconds now) {
  long answers = total_replies - replies_taken_;
  if (answers <= 0) {
    return false;
  }
  replies_taken_ = total_replies;
  bool start_up_done = false;
  if (start_up_owed_ > 0) {
    // With 3 start-up answers owed and 5 new ones, 3 settle those and 2 go on to the window.
    const long theirs = std::min(answers, start_up_owed_);
    start_up_owed_ -= theirs;
    answers -= theirs;
    start_up_done = start_up_owed_ == 0;
  }
  // Beyond the frames outstanding the window takes none.
  window_.answers_received(answers, now);
  return start_up_done;
}

void AnswerLedger::publish(bool all_written) {
  // While the last question is unwritten it can get no answer: 2 frames outstanding and no
  // start-up owed publish 1.
  const bool last_unasked = !all_written && window_.outstanding() > 0;
  published_.store(window_.asking() ? owed() - (last_unasked ? 1 : 0) : -1);
}

}  // namespace front_ends::terminal
