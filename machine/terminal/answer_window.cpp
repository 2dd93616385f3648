/*
 * Limits how many questions may be unanswered at once, keeping their send times oldest first; once
 * the oldest has waited beyond a patience scaled to the slowest answer seen, the limit is dropped.
 */
#include "machine/terminal/answer_window.h"

#include <algorithm>

namespace machine::terminal {

Nanoseconds AnswerWindow::patience_ns() const {
  return std::max(least_patience_ns, patience_per_slowest_answer * slowest_answer_ns_);
}

bool AnswerWindow::may_send(Nanoseconds now) {
  if (!asking_) {
    return true;
  }
  if (outstanding_ > 0 && now - sent_at_[0] > patience_ns()) {
    asking_ = false;
    outstanding_ = 0;
    return true;
  }
  return outstanding_ < frames_in_flight;
}

void AnswerWindow::question_sent(Nanoseconds now) {
  if (!asking_ || outstanding_ == frames_in_flight) {
    return;
  }
  sent_at_[outstanding_] = now;
  ++outstanding_;
}

void AnswerWindow::answers_received(long answers, Nanoseconds now) {
  // An answer is credited to the oldest question; answers beyond the outstanding ones are ignored.
  for (; answers > 0 && outstanding_ > 0; --answers) {
    slowest_answer_ns_ = std::max(slowest_answer_ns_, now - sent_at_[0]);
    std::copy(sent_at_ + 1, sent_at_ + outstanding_, sent_at_);
    --outstanding_;
  }
}

}  // namespace machine::terminal
