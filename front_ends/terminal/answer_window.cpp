#include "front_ends/terminal/answer_window.h"

#include <algorithm>

namespace front_ends::terminal {

machine::Nanoseconds AnswerWindow::patience_ns(std::size_t frame_bytes) const {
  const auto frame_ns = static_cast<machine::Nanoseconds>(static_cast<double>(frame_bytes) * 1e9 /
                                                          slowest_link_bytes_per_s);
  return std::max(least_patience_ns + frame_ns, patience_per_slowest_answer * slowest_answer_ns_);
}

bool AnswerWindow::may_send(machine::Nanoseconds now) {
  if (!asking_) {
    return true;
  }
  if (outstanding_ > 0 && now - sent_at_[0] > patience_ns(sent_bytes_[0])) {
    asking_ = false;
    outstanding_ = 0;
    return true;
  }
  return outstanding_ < frames_in_flight_;
}

void AnswerWindow::question_sent(machine::Nanoseconds now, std::size_t frame_bytes) {
  if (!asking_ || outstanding_ == most_frames_in_flight) {
    return;
  }
  sent_at_[outstanding_] = now;
  sent_bytes_[outstanding_] = frame_bytes;
  ++outstanding_;
}

void AnswerWindow::measure_carried(machine::Nanoseconds answer_ns, machine::Nanoseconds now) {
  lag_ns_ = answer_ns;
  ++frames_answered_;
  const std::size_t bytes = sent_bytes_[0];
  if (bytes == 0) {
    return;
  }
  // A frame took the link from when it could first have been on it (its
  // bare round trip after it was sent, or the answer of the one before it
  // on the link, whichever came later) to its answer.
  // (A frame's fastest answer is no bare round trip: it had the frame's
  // own time on the link in it.)
  const machine::Nanoseconds link_ns = std::max(
      now - std::max(last_answer_at_, sent_at_[0] + bare_round_trip_ns_), least_measured_ns);
  const double sample = static_cast<double>(bytes) * 1e9 / static_cast<double>(link_ns);
  carried_bytes_per_s_ = carried_bytes_per_s_ == 0 ? sample
                                                   : (1 - carried_weight) * carried_bytes_per_s_ +
                                                         carried_weight * sample;
}

void AnswerWindow::answers_received(long answers, machine::Nanoseconds now) {
  for (; answers > 0 && outstanding_ > 0; --answers) {
    const machine::Nanoseconds answer_ns = now - sent_at_[0];
    slowest_answer_ns_ = std::max(slowest_answer_ns_, answer_ns);
    if (fastest_answer_ns_ < 0 || answer_ns < fastest_answer_ns_) {
      fastest_answer_ns_ = answer_ns;
    }
    measure_carried(answer_ns, now);
    if (sent_at_[0] < last_answer_at_) {
      // Sent while the one before was on its way. Answered later after it
      // than it was sent after it: it waited for that one on the link, and
      // the time between the answers is its own there.
      const machine::Nanoseconds gap_ns = now - last_answer_at_;
      link_bytes_per_ns_ = gap_ns > sent_at_[0] - last_sent_at_ + grow_within_ns
                               ? static_cast<double>(sent_bytes_[0]) / static_cast<double>(gap_ns)
                               : 0;
    }
    last_sent_at_ = sent_at_[0];
    last_answer_at_ = now;
    const bool alone =
        link_bytes_per_ns_ > 0 && static_cast<double>(sent_bytes_[0]) / link_bytes_per_ns_ >
                                      static_cast<double>(alone_beyond_ns);
    const machine::Nanoseconds queued_ns = answer_ns - fastest_answer_ns_;
    if (queued_ns <= grow_within_ns && !alone) {
      frames_in_flight_ = std::min(frames_in_flight_ + 1, most_frames_in_flight);
    } else if (alone) {
      frames_in_flight_ = 1;
    } else if (queued_ns > shrink_beyond_ns) {
      frames_in_flight_ = std::max(frames_in_flight_ - 1, 1);
    }
    std::copy(sent_at_ + 1, sent_at_ + outstanding_, sent_at_);
    std::copy(sent_bytes_ + 1, sent_bytes_ + outstanding_, sent_bytes_);
    --outstanding_;
  }
}

}  // namespace front_ends::terminal
