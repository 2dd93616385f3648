// How many frames may be on their way to the terminal at once, told by the
// terminal's own answers.
//
// On a real link every buffer on the way (an SSH channel's window, the
// sockets) takes bytes long before the terminal shows them, so the
// pseudo-terminal's back-pressure alone lets seconds of frames pile up.
// After each frame the program asks the terminal a question it answers only
// once it has taken everything before (its device attributes), and starts
// no frame while too many answers are outstanding: the frames in between
// are skipped, and the picture shown is the current one, a round trip late.
//
// How many may be outstanding follows the answers, as a congestion window
// does: while a frame's answer comes about as fast as the fastest seen, the
// link is not queueing and one more may be on the way (a long link carries
// a frame per refresh only with several in flight); once answers come
// later than that by some refreshes, frames are waiting in the link's
// buffers and one fewer goes, down to one. Where a frame alone keeps the
// link busy for long (the link's rate shows in the time between the
// answers of two frames sent together), the window shrinks to one: a
// second frame on the way would only add its time to what is shown. So the frame shown stays about
// a bare round trip behind, and the link carries what it can.
//
// A terminal that never answered at start is not asked; one that stops
// answering (or whose answers are lost) is asked no more once an answer is
// far later than any seen before, and back-pressure alone paces it.
#pragma once

#include <cstddef>

#include "machine/refresh_clock.h"

namespace front_ends::terminal {

class AnswerWindow {
 public:
  // The window starts at two: the terminal takes one frame while the next
  // is on its way.
  static constexpr int first_frames_in_flight = 2;
  static constexpr int most_frames_in_flight = 8;
  // How much later than the fastest an answer may come with the window
  // still growing, and how much later shrinks it: a refresh, and three.
  static constexpr machine::Nanoseconds grow_within_ns = 14'300'000;
  static constexpr machine::Nanoseconds shrink_beyond_ns = 3 * grow_within_ns;
  // A frame that takes the link longer than this (five refreshes) stays
  // alone on it.
  static constexpr machine::Nanoseconds alone_beyond_ns = 5 * grow_within_ns;
  // The least time an answer is waited for before the terminal is taken to
  // answer no more, and on top of it the time its frame takes at the
  // slowest link still waited for; longer where answers have been seen to
  // take longer.
  static constexpr machine::Nanoseconds least_patience_ns = 2'000'000'000;
  static constexpr double slowest_link_bytes_per_s = 50'000;
  static constexpr int patience_per_slowest_answer = 4;

  // Whether the terminal answers at all: it answered the start-up questions.
  explicit AnswerWindow(bool terminal_answers) : asking_(terminal_answers) {}

  // Whether a frame may start at `now`: fewer unanswered than the window
  // allows, or the terminal no longer asked. Gives up on the terminal
  // here once its oldest answer is overdue.
  bool may_send(machine::Nanoseconds now);
  // Whether the frame just written is followed by a question.
  [[nodiscard]] bool asking() const { return asking_; }
  // A frame of `frame_bytes`, and its question after it, went out.
  void question_sent(machine::Nanoseconds now, std::size_t frame_bytes = 0);
  // `answers` more questions have been answered by `now`.
  void answers_received(long answers, machine::Nanoseconds now);
  // The last question was cut off with the frame before it and goes
  // unasked.
  void question_dropped() { outstanding_ = outstanding_ > 0 ? outstanding_ - 1 : 0; }
  // A stop gave the terminal back, dropping what was still owed to it, the
  // questions too: what was in flight is no longer waited for. (An answer to
  // one of them that still comes frees a frame early, once.)
  void forget_outstanding() { outstanding_ = 0; }

  [[nodiscard]] int outstanding() const { return outstanding_; }
  [[nodiscard]] int frames_in_flight() const { return frames_in_flight_; }
  [[nodiscard]] machine::Nanoseconds slowest_answer_ns() const { return slowest_answer_ns_; }

  // The round trip of an answer with nothing before it on the link (the
  // start-up questions'), taken off a frame's answer to tell the time the
  // frame itself took the link.
  void set_bare_round_trip(machine::Nanoseconds ns) { bare_round_trip_ns_ = ns; }
  // The bytes a second the link carried the frames, smoothed over the last
  // few answers; 0 while no frame's answer has come.
  [[nodiscard]] double carried_bytes_per_s() const { return carried_bytes_per_s_; }
  // How far behind the picture shown is: the last frame's answer's round
  // trip.
  [[nodiscard]] machine::Nanoseconds lag_ns() const { return lag_ns_; }
  // How many frames' answers have come, for telling which were measured
  // after a change.
  [[nodiscard]] long frames_answered() const { return frames_answered_; }

 private:
  // The shortest time a frame is taken to have had the link, so a frame
  // answered at once reads as a fast link rather than an endless one; and
  // the weight of each new frame in the smoothed rate.
  static constexpr machine::Nanoseconds least_measured_ns = 1'000'000;
  static constexpr double carried_weight = 0.4;

  void measure_carried(machine::Nanoseconds answer_ns, machine::Nanoseconds now);
  [[nodiscard]] machine::Nanoseconds patience_ns(std::size_t frame_bytes) const;

  bool asking_;
  int frames_in_flight_ = first_frames_in_flight;
  int outstanding_ = 0;
  // When each outstanding question was sent, oldest first.
  machine::Nanoseconds sent_at_[most_frames_in_flight] = {};
  std::size_t sent_bytes_[most_frames_in_flight] = {};
  machine::Nanoseconds slowest_answer_ns_ = 0;
  machine::Nanoseconds fastest_answer_ns_ = -1;
  // The link's rate, from the last frame that followed another over it:
  // its bytes over the time between their answers; 0 while unknown or too
  // fast to tell.
  double link_bytes_per_ns_ = 0;
  machine::Nanoseconds last_answer_at_ = 0;
  machine::Nanoseconds last_sent_at_ = 0;
  machine::Nanoseconds bare_round_trip_ns_ = 0;
  double carried_bytes_per_s_ = 0;
  machine::Nanoseconds lag_ns_ = 0;
  long frames_answered_ = 0;
};

}  // namespace front_ends::terminal
