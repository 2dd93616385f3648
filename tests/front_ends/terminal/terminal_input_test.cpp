// The key wait on the test's own clock: a lone Esc byte is the Esc key
// once nothing has followed it for long enough, longer while an answer
// may come in pieces, and the answers themselves are never keys.
#include "front_ends/terminal/terminal_input.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string_view>

#include "tests/support/fake_clock.h"

namespace front_ends::terminal {
namespace {

using test_support::millisecond;

constexpr std::uint8_t esc_make = 0x01;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr machine::Nanoseconds ns_of(std::chrono::nanoseconds duration) {
  return duration.count();
}

struct KeyWaitCase {
  const char* name;
  const char* first;              // bytes as they come
  const char* second;             // in a later read, or nothing
  bool late_replies;              // the start's late replies may still come
  bool answer_owed;               // a frame's answer may still come
  machine::Nanoseconds quiet_ns;  // how long nothing more comes
  bool esc_key;                   // whether the Esc key has reached the keyboard
};

void PrintTo(const KeyWaitCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalKeyWait : public testing::TestWithParam<KeyWaitCase> {};

TEST_P(TerminalKeyWait, TakesALoneEscAsTheKeyOnlyOnceItsWaitIsOver) {
  const KeyWaitCase& c = GetParam();
  test_support::FakeClock clock(1000 * millisecond);
  TerminalInput input(clock);
  if (c.late_replies) {
    input.await_replies_until(clock.now() + 2000 * millisecond);
  }
  machine::KeyboardController keyboard;
  input.take(bytes_of(c.first));
  if (*c.second != '\0') {
    clock.work(1 * millisecond);
    input.take(bytes_of(c.second));
  }
  clock.work(c.quiet_ns);
  input.settle(false, c.answer_owed);
  input.deliver(keyboard);
  EXPECT_EQ(keyboard.port_60h() == esc_make, c.esc_key);
}

const machine::Nanoseconds escape_ns = ns_of(TerminalInput::escape_wait);
const machine::Nanoseconds piece_ns = ns_of(TerminalInput::reply_piece_wait);

INSTANTIATE_TEST_SUITE_P(
    Waits, TerminalKeyWait,
    testing::Values(
        KeyWaitCase{"LoneEscBeforeItsWait", "\x1b", "", false, false, escape_ns - 1, false},
        KeyWaitCase{"LoneEscAfterItsWait", "\x1b", "", false, false, escape_ns, true},
        // A reply may be on its way in pieces: the ESC may be its first.
        KeyWaitCase{"WhileAnAnswerIsOwed", "\x1b", "", false, true, escape_ns, false},
        KeyWaitCase{"WhileAnAnswerIsOwedLonger", "\x1b", "", false, true, piece_ns, true},
        KeyWaitCase{"WhileLateRepliesMayCome", "\x1b", "", true, false, piece_ns - 1, false},
        KeyWaitCase{"AfterLateRepliesWaited", "\x1b", "", true, false, piece_ns, true},
        // The answer that follows tells the Esc before it apart at once.
        KeyWaitCase{"EscThenTheAnswer", "\x1b", "\x1b[?62;4c", false, true, escape_ns, true},
        // An answer alone, whole or in pieces, is no key.
        KeyWaitCase{"AnswerWhole", "\x1b[?62;4c", "", false, true, piece_ns, false},
        KeyWaitCase{"AnswerInPieces", "\x1b", "[?62;4c", false, true, piece_ns, false}),
    [](const testing::TestParamInfo<KeyWaitCase>& param_info) { return param_info.param.name; });

TEST(TerminalInput, CountsTheAnswersItTakesOutOfTheKeys) {
  test_support::FakeClock clock(0);
  TerminalInput input(clock);
  EXPECT_FALSE(input.take(bytes_of("\x1b[?62;4c")));
  EXPECT_TRUE(input.take(bytes_of("a\x1b[?62;4c")));
  EXPECT_EQ(input.report().device_attributes_replies, 2);
}

}  // namespace
}  // namespace front_ends::terminal
