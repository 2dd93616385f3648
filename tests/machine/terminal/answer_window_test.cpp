// The in-flight rule on the test's own clock: frames wait for the answers
// to the frames before, and a terminal that stops answering is no longer
// waited for.
#include "machine/terminal/answer_window.h"

#include <gtest/gtest.h>

namespace machine::terminal {
namespace {

constexpr Nanoseconds ms = 1'000'000;

TEST(AnswerWindow, LetsAFrameStartOnlyWhileFewerThanTheLimitAreUnanswered) {
  AnswerWindow window(true);
  Nanoseconds now = 0;
  for (int i = 0; i < AnswerWindow::frames_in_flight; ++i) {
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
  EXPECT_EQ(window.outstanding(), AnswerWindow::frames_in_flight - 1);
}

TEST(AnswerWindow, GivesUpOnATerminalThatStopsAnsweringAndThenWaitsNoMore) {
  AnswerWindow window(true);
  window.question_sent(0);
  window.answers_received(1, 30 * ms);
  for (int i = 0; i < AnswerWindow::frames_in_flight; ++i) {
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
  for (int i = 0; i < AnswerWindow::frames_in_flight; ++i) {
    window.question_sent(2000 * ms);
  }
  const Nanoseconds patience = AnswerWindow::patience_per_slowest_answer * 1500 * ms;
  ASSERT_GT(patience, AnswerWindow::least_patience_ns);
  EXPECT_FALSE(window.may_send(2000 * ms + patience));
  EXPECT_TRUE(window.asking());
  EXPECT_TRUE(window.may_send(2000 * ms + patience + 1));
  EXPECT_FALSE(window.asking());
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
}  // namespace machine::terminal
