// Where the terminal's answers go: the start-up questions' first, then the
// frames', each counted once, and what the way back is told is still owed.
#include "front_ends/terminal/answer_ledger.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/fake_clock.h"

namespace front_ends::terminal {
namespace {

using test_support::millisecond;

struct LedgerCase {
  const char* name;
  int start_up_questions;
  long replies_at_start;    // answers in by the end of the start's wait
  int frames_asked;         // after the start
  long replies_afterwards;  // the reply filter's running total later
  long start_up_owed;
  int frames_owed;
  bool start_up_done_late;  // take_replies said the start-up was paid at last
};

void PrintTo(const LedgerCase& c, std::ostream* out) {
  *out << c.name;
}

class AnswerLedgerCase : public testing::TestWithParam<LedgerCase> {};

TEST_P(AnswerLedgerCase, PaysTheStartUpFirstThenTheFramesOldestFirst) {
  const LedgerCase& c = GetParam();
  AnswerLedger ledger;
  for (int i = 0; i < c.start_up_questions; ++i) {
    ledger.start_up_asked();
  }
  ledger.start(c.replies_at_start, true, 0);
  for (int i = 0; i < c.frames_asked; ++i) {
    ledger.frame_asked(i * 14 * millisecond, 1000);
  }
  EXPECT_EQ(ledger.take_replies(c.replies_afterwards, 500 * millisecond), c.start_up_done_late);
  EXPECT_EQ(ledger.start_up_owed(), c.start_up_owed);
  EXPECT_EQ(ledger.window().outstanding(), c.frames_owed);
  EXPECT_EQ(ledger.owed(), c.start_up_owed + c.frames_owed);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerLedgerCase,
    testing::Values(LedgerCase{"AllInTime", 2, 2, 3, 4, 0, 1, false},
                    LedgerCase{"StartUpLateThenFrames", 3, 1, 2, 2, 1, 2, false},
                    LedgerCase{"StartUpPaidLate", 3, 1, 2, 4, 0, 1, true},
                    // Doubled at the start: the surplus pays for no frame.
                    LedgerCase{"DoubledAtStart", 1, 2, 2, 3, 0, 1, false},
                    // More answers than anything asked: nothing is owed, nothing in credit.
                    LedgerCase{"MoreThanAsked", 1, 1, 1, 9, 0, 0, false},
                    LedgerCase{"NothingNew", 2, 2, 2, 2, 0, 2, false},
                    // A running total that seems to go back is no answer at all.
                    LedgerCase{"TotalGoesBack", 2, 2, 1, 1, 0, 1, false}),
    [](const testing::TestParamInfo<LedgerCase>& param_info) { return param_info.param.name; });

TEST(AnswerLedger, ADoubledAnswerPaysNothingAfterIt) {
  AnswerLedger ledger;
  ledger.start_up_asked();
  ledger.start(1, true, 0);
  ledger.frame_asked(0, 1000);
  // The frame's answer twice: the second finds nothing owed.
  ledger.take_replies(3, 20 * millisecond);
  EXPECT_EQ(ledger.owed(), 0);
  ledger.frame_asked(30 * millisecond, 1000);
  ledger.take_replies(3, 40 * millisecond);
  EXPECT_EQ(ledger.owed(), 1);
  EXPECT_EQ(ledger.replies_when_answered(1), 5);
}

TEST(AnswerLedger, PublishesWhatTheWayBackWaitsFor) {
  AnswerLedger ledger;
  // Not asked before the start's wait has said the terminal answers.
  ledger.publish(true);
  EXPECT_EQ(ledger.published().load(), -1);
  ledger.start_up_asked();
  ledger.start(0, true, 0);
  ledger.publish(true);
  EXPECT_EQ(ledger.published().load(), 1);
  ledger.frame_asked(0, 1000);
  // The frame's question still pending is not asked yet.
  ledger.publish(false);
  EXPECT_EQ(ledger.published().load(), 1);
  ledger.publish(true);
  EXPECT_EQ(ledger.published().load(), 2);
  // A stop drops the frames' questions; the start-up's are still owed.
  ledger.forget_frames();
  ledger.publish(true);
  EXPECT_EQ(ledger.published().load(), 1);
}

TEST(AnswerLedger, ATerminalSilentAtStartIsAskedOnceItsAnswersCome) {
  AnswerLedger ledger;
  ledger.start_up_asked();
  ledger.start(0, false, 0);
  ledger.frame_asked(0, 1000);  // not asked: nothing owed for it
  ledger.publish(true);
  EXPECT_EQ(ledger.published().load(), -1);
  EXPECT_EQ(ledger.window().outstanding(), 0);
  EXPECT_TRUE(ledger.take_replies(1, 900 * millisecond));
  ledger.start_asking();
  ledger.frame_asked(910 * millisecond, 1000);
  ledger.publish(true);
  EXPECT_EQ(ledger.published().load(), 1);
}

TEST(AnswerLedger, MeasuresTheLinkAgainOnlyFromFramesAskedAfterAChange) {
  AnswerLedger ledger;
  ledger.start(0, true, 0);
  ledger.frame_asked(0, 1000);
  ledger.frame_asked(14 * millisecond, 1000);
  ledger.measure_from_next_frame();
  EXPECT_FALSE(ledger.measured_since_change());
  // The two on their way at the change are answered first.
  ledger.take_replies(2, 100 * millisecond);
  EXPECT_FALSE(ledger.measured_since_change());
  ledger.frame_asked(110 * millisecond, 500);
  ledger.take_replies(3, 150 * millisecond);
  EXPECT_TRUE(ledger.measured_since_change());
}

}  // namespace
}  // namespace front_ends::terminal
