// The in-flight rule on the test's own clock: frames wait for the answers
// to the frames before, and a terminal that stops answering is no longer
// waited for.
#include "front_ends/terminal/answer_window.h"

#include <gtest/gtest.h>

namespace front_ends::terminal {
namespace {

constexpr machine::Nanoseconds ms = 1'000'000;

TEST(AnswerWindow, LetsAFrameStartOnlyWhileFewerThanTheLimitAreUnanswered) {
  AnswerWindow window(true);
  machine::Nanoseconds now = 0;
  for (int i = 0; i < AnswerWindow::first_frames_in_flight; ++i) {
    ASSERT_TRUE(window.may_send(now));
    window.question_sent(now);
    now += 14 * ms;
  }
  // Every refresh meanwhile is skipped, however many come.
  for (int refresh = 0; refresh < 50; ++refresh) {
    EXPECT_FALSE(window.may_send(now));
    now += 14 * ms;
  }
  window.answers_received(1, now);
  EXPECT_TRUE(window.may_send(now));
  EXPECT_TRUE(window.asking());
  EXPECT_EQ(window.outstanding(), AnswerWindow::first_frames_in_flight - 1);
}

TEST(AnswerWindow, GivesUpOnATerminalThatStopsAnsweringAndThenWaitsNoMore) {
  AnswerWindow window(true);
  window.question_sent(0);
  window.answers_received(1, 30 * ms);
  while (window.may_send(100 * ms)) {
    window.question_sent(100 * ms);
  }
  EXPECT_FALSE(window.may_send(100 * ms + AnswerWindow::least_patience_ns));
  EXPECT_TRUE(window.may_send(100 * ms + AnswerWindow::least_patience_ns + 1));
  EXPECT_FALSE(window.asking());
  // No longer asked, so never waited for again.
  window.question_sent(5000 * ms);
  EXPECT_TRUE(window.may_send(5000 * ms));
  EXPECT_TRUE(window.may_send(60'000 * ms));
}

TEST(AnswerWindow, WaitsLongerWhereTheLinkHasBeenSeenSlow) {
  AnswerWindow window(true);
  // A big frame over a slow link: answered after 1.5 s.
  window.question_sent(0);
  window.answers_received(1, 1500 * ms);
  EXPECT_EQ(window.slowest_answer_ns(), 1500 * ms);
  while (window.may_send(2000 * ms)) {
    window.question_sent(2000 * ms);
  }
  const machine::Nanoseconds patience = AnswerWindow::patience_per_slowest_answer * 1500 * ms;
  ASSERT_GT(patience, AnswerWindow::least_patience_ns);
  EXPECT_FALSE(window.may_send(2000 * ms + patience));
  EXPECT_TRUE(window.asking());
  EXPECT_TRUE(window.may_send(2000 * ms + patience + 1));
  EXPECT_FALSE(window.asking());
}

// Frames sent one after another, each answered `answer_ns` after it was sent:
// the window the answers leave.
int window_after(AnswerWindow& window, machine::Nanoseconds& now, int frames,
                 machine::Nanoseconds answer_ns) {
  for (int i = 0; i < frames; ++i) {
    window.question_sent(now);
    window.answers_received(1, now + answer_ns);
    now += answer_ns + 14 * ms;
  }
  return window.frames_in_flight();
}

TEST(AnswerWindow, GrowsWhileAnswersComeAsFastAsEverAndShrinksWhenTheyQueue) {
  AnswerWindow window(true);
  machine::Nanoseconds now = 0;
  EXPECT_EQ(window.frames_in_flight(), AnswerWindow::first_frames_in_flight);
  // A long link that is not full: 80 ms every time.
  EXPECT_EQ(window_after(window, now, 3, 80 * ms), AnswerWindow::first_frames_in_flight + 3);
  EXPECT_EQ(window_after(window, now, 20, 80 * ms), AnswerWindow::most_frames_in_flight);
  // Now full: the answers come after the frames queued in its buffers.
  EXPECT_EQ(window_after(window, now, 2, 200 * ms), AnswerWindow::most_frames_in_flight - 2);
  EXPECT_EQ(window_after(window, now, 20, 200 * ms), 1);
  // A little later than the fastest is no queue yet, nor a reason to grow.
  const machine::Nanoseconds between = 80 * ms + AnswerWindow::grow_within_ns + ms;
  EXPECT_EQ(window_after(window, now, 5, between), 1);
  EXPECT_EQ(window_after(window, now, 2, 80 * ms), 3);
}

// A frame of 300 KB over a link of 100 KB/s is answered after 3 s at
// the least: that is no terminal that stopped answering.
TEST(AnswerWindow, WaitsForABigFrameAsLongAsTheSlowestLinkTakesForIt) {
  AnswerWindow window(true);
  while (window.may_send(0)) {
    window.question_sent(0, 300'000);
  }
  const auto frame_ns =
      static_cast<machine::Nanoseconds>(300'000 / AnswerWindow::slowest_link_bytes_per_s * 1e9);
  EXPECT_FALSE(window.may_send(AnswerWindow::least_patience_ns + frame_ns));
  EXPECT_TRUE(window.asking());
  EXPECT_TRUE(window.may_send(AnswerWindow::least_patience_ns + frame_ns + 1));
  EXPECT_FALSE(window.asking());
}

// Two frames of 30 KB sent together over a link of 100 KB/s: the second is
// answered 300 ms after the first, the time the link took for it. One at a
// time from then on, however fast the answers come back; a picture made
// smaller takes the link for less, and more go again.
TEST(AnswerWindow, KeepsAFrameThatTakesTheLinkLongAloneOnIt) {
  AnswerWindow window(true);
  window.question_sent(0, 30'000);
  window.question_sent(14 * ms, 30'000);
  window.answers_received(1, 380 * ms);
  window.answers_received(1, 680 * ms);
  EXPECT_EQ(window.frames_in_flight(), 1);
  machine::Nanoseconds now = 700 * ms;
  for (int i = 0; i < 10; ++i) {
    window.question_sent(now, 30'000);
    window.answers_received(1, now + 380 * ms);
    now += 400 * ms;
  }
  EXPECT_EQ(window.frames_in_flight(), 1);
  window.question_sent(now, 3'000);
  window.answers_received(1, now + 110 * ms);
  EXPECT_EQ(window.frames_in_flight(), 2);
}

TEST(AnswerWindow, AsksNothingOfATerminalThatDidNotAnswerAtStart) {
  AnswerWindow window(false);
  EXPECT_FALSE(window.asking());
  for (int i = 0; i < 10; ++i) {
    window.question_sent(i * ms);
    EXPECT_TRUE(window.may_send(i * ms));
  }
  EXPECT_EQ(window.outstanding(), 0);
}

TEST(AnswerWindow, AnswersToQuestionsForgottenAtAStopFreeNothingBelowZero) {
  AnswerWindow window(true);
  window.question_sent(0);
  window.question_sent(10 * ms);
  window.forget_outstanding();
  window.answers_received(2, 20 * ms);
  EXPECT_EQ(window.outstanding(), 0);
  EXPECT_TRUE(window.may_send(20 * ms));
}

}  // namespace
}  // namespace front_ends::terminal
