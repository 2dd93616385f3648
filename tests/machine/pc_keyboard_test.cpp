/*
 * Checks the bytes a PC keyboard sends for each key going down, repeating or coming up. Nearly
 * everything goes through bytes_of, which turns one key event into a plain byte vector. One test
 * walks the whole key table and holds it to general rules of form and uniqueness, while the
 * parameterized cases pin exact sequences, above all those that break the general rules, Print
 * Screen and Pause.
 */
#include "machine/pc_keyboard.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace machine {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(PcKey key, KeyEvent event, HeldModifiers held = {}) {
  const ScanCodeBytes sent = scan_code_bytes(key, event, held);
  return {sent.view().begin(), sent.view().end()};
}

// A well-formed set-1 sequence: optional E0 prefixes, each followed by one
// code; the codes all make codes or all break codes.
bool well_formed(const Bytes& bytes, bool breaking) {
  if (bytes.empty()) {
    return false;
  }
  bool after_prefix = false;
  for (const std::uint8_t b : bytes) {
    // A second E0 straight after a first falls through to the rejection below, while E0 2A E0 37
    // passes because the flag is cleared after 2A.
    if (b == 0xE0 && !after_prefix) {
      after_prefix = true;
      continue;
    }
    after_prefix = false;
    // E1 is refused too, so Pause's sequence cannot pass here and the caller has to leave that key
    // out. 0x80 is refused because it would be the break of code 0x00.
    if (b == 0xE0 || b == 0xE1 || b == 0x00 || b == 0x80) {
      return false;
    }
  }
  // The port ends on a make code going down and a break code coming up.
  return !after_prefix && ((bytes.back() & 0x80) != 0) == breaking;
}

// A sequence as one number, its length included, to compare sequences by.
std::uint64_t packed(const Bytes& bytes) {
  // The leading 1 marks the length: {0x01} becomes 0x101 and {0xE0, 0x48} becomes 0x1E048, so
  // sequences of different length never collide. Up to seven bytes fit before the marker is
  // shifted out of 64 bits; the longest listed here has six.
  std::uint64_t number = 1;
  for (const std::uint8_t b : bytes) {
    number = number << 8 | b;
  }
  return number;
}

TEST(PcKeyboard, EveryKeyHasItsOwnWellFormedMakeAndBreak) {
  // A set drops duplicates, so equal sizes mean that no key is listed twice in the table.
  std::set<PcKey> distinct(pc_keys.begin(), pc_keys.end());
  EXPECT_EQ(distinct.size(), pc_keys.size());
  EXPECT_FALSE(distinct.contains(PcKey::none));
  std::map<std::uint64_t, PcKey> makes;
  std::map<std::uint64_t, PcKey> breaks;
  for (const PcKey key : pc_keys) {
    SCOPED_TRACE(static_cast<int>(key));
    const Bytes make = bytes_of(key, KeyEvent::press);
    EXPECT_EQ(bytes_of(key, KeyEvent::repeat), key == PcKey::pause ? Bytes{} : make);
    // emplace reports false when the packed sequence is already a key of the map, which is how two
    // keys sharing a code are caught.
    EXPECT_TRUE(makes.emplace(packed(make), key).second) << "shares its make code";
    // Pause skips the remaining checks because its make sequence begins with E1 and it has no
    // break to compare.
    if (key == PcKey::pause) {
      EXPECT_TRUE(bytes_of(key, KeyEvent::release).empty()) << "Pause has no break code";
      continue;
    }
    EXPECT_TRUE(well_formed(make, false));
    const Bytes release = bytes_of(key, KeyEvent::release);
    EXPECT_TRUE(well_formed(release, true));
    EXPECT_TRUE(breaks.emplace(packed(release), key).second) << "shares its break code";
    // Print Screen is left out because its break undoes its two codes in reverse order: E0 2A E0
    // 37 is answered by E0 B7 E0 AA.
    if (key != PcKey::print_screen) {
      // Its make code with the release bit, after the same prefix.
      ASSERT_EQ(release.size(), make.size());
      EXPECT_EQ(release.back(), make.back() | 0x80);
      // Only the bytes before the last are compared, so a one-byte make skips the loop. For Up, E0
      // 48 must be released as E0 C8.
      for (std::size_t i = 0; i + 1 < make.size(); ++i) {
        EXPECT_EQ(release[i], make[i]) << "the same prefix";
      }
    }
  }
  // Makes and breaks must not overlap either, or a receiver could take a release for a press.
  for (const auto& [bytes, key] : makes) {
    EXPECT_FALSE(breaks.contains(bytes)) << static_cast<int>(key);
  }
}

struct SequenceCase {
  const char* name;
  PcKey key;
  KeyEvent event;
  HeldModifiers held;
  Bytes bytes;
};

class Sequences : public testing::TestWithParam<SequenceCase> {};

TEST_P(Sequences, AreWhatAPcKeyboardSends) {
  const SequenceCase& c = GetParam();
  EXPECT_EQ(bytes_of(c.key, c.event, c.held), c.bytes);
}

// The first flag is Ctrl and the second Alt. They matter for Print Screen, which sends 54 with Alt
// held, and for Pause, which with Ctrl held sends E0 46 E0 C6, make and break together, on the
// press.
constexpr HeldModifiers nothing{};
constexpr HeldModifiers ctrl{true, false};
constexpr HeldModifiers alt{false, true};

INSTANTIATE_TEST_SUITE_P(
    Keys, Sequences,
    testing::Values(
        SequenceCase{"EscMake", PcKey::escape, KeyEvent::press, nothing, {0x01}},
        SequenceCase{"EscRepeat", PcKey::escape, KeyEvent::repeat, nothing, {0x01}},
        SequenceCase{"EscBreak", PcKey::escape, KeyEvent::release, nothing, {0x81}},
        SequenceCase{"CWithCtrlIsJustC", PcKey::c, KeyEvent::press, ctrl, {0x2E}},
        SequenceCase{"KeypadStarBreak", PcKey::keypad_multiply, KeyEvent::release, nothing, {0xB7}},
        SequenceCase{"RightCtrlBreak", PcKey::right_ctrl, KeyEvent::release, nothing, {0xE0, 0x9D}},
        SequenceCase{"UpMake", PcKey::up, KeyEvent::press, nothing, {0xE0, 0x48}},
        SequenceCase{"MenuBreak", PcKey::menu, KeyEvent::release, nothing, {0xE0, 0xDD}},
        SequenceCase{"PrintScreenMake",
                     PcKey::print_screen,
                     KeyEvent::press,
                     nothing,
                     {0xE0, 0x2A, 0xE0, 0x37}},
        SequenceCase{"PrintScreenBreak",
                     PcKey::print_screen,
                     KeyEvent::release,
                     nothing,
                     {0xE0, 0xB7, 0xE0, 0xAA}},
        SequenceCase{"SysRqMake", PcKey::print_screen, KeyEvent::press, alt, {0x54}},
        SequenceCase{"SysRqBreak", PcKey::print_screen, KeyEvent::release, alt, {0xD4}},
        SequenceCase{"PauseMake",
                     PcKey::pause,
                     KeyEvent::press,
                     nothing,
                     {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        SequenceCase{"PauseDoesNotRepeat", PcKey::pause, KeyEvent::repeat, nothing, {}},
        SequenceCase{"CtrlBreak", PcKey::pause, KeyEvent::press, ctrl, {0xE0, 0x46, 0xE0, 0xC6}},
        SequenceCase{"CtrlBreakReleaseSendsNothing", PcKey::pause, KeyEvent::release, ctrl, {}},
        SequenceCase{"NoKey", PcKey::none, KeyEvent::press, nothing, {}}),
    [](const testing::TestParamInfo<SequenceCase>& named) { return named.param.name; });

}  // namespace
}  // namespace machine
