/*
 * Checks how the browser's key names become PC keys, and how PageKeyboard turns presses and
 * releases of them into scan code bytes. The name lookup keeps no state, but the keyboard
 * remembers which modifiers are down, so the bytes for Pause and PrintScreen depend on the events
 * before them.
 */
#include "front_ends/page/key_table.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace front_ends::page {
namespace {

struct HostKeyCase {
  std::string_view code;
  machine::PcKey key;
};

TEST(PageKeyTable, NamesThePcKeyOfEachPosition) {
  const HostKeyCase cases[] = {
      {"Escape", machine::PcKey::escape},
      {"Digit1", machine::PcKey::digit_1},
      {"Digit0", machine::PcKey::digit_0},
      {"Backspace", machine::PcKey::backspace},
      {"KeyQ", machine::PcKey::q},
      {"Enter", machine::PcKey::enter},
      {"ControlLeft", machine::PcKey::left_ctrl},
      {"KeyA", machine::PcKey::a},
      {"Backquote", machine::PcKey::grave},
      {"ShiftLeft", machine::PcKey::left_shift},
      {"ShiftRight", machine::PcKey::right_shift},
      {"NumpadMultiply", machine::PcKey::keypad_multiply},
      {"Space", machine::PcKey::space},
      {"F10", machine::PcKey::f10},
      {"Numpad7", machine::PcKey::keypad_7},
      {"NumpadDecimal", machine::PcKey::keypad_period},
      {"IntlBackslash", machine::PcKey::international_backslash},
      {"F12", machine::PcKey::f12},
      {"NumpadEnter", machine::PcKey::keypad_enter},
      {"ControlRight", machine::PcKey::right_ctrl},
      {"AltRight", machine::PcKey::right_alt},
      {"ArrowUp", machine::PcKey::up},
      {"Delete", machine::PcKey::delete_key},
      {"MetaLeft", machine::PcKey::left_windows},
      {"ContextMenu", machine::PcKey::menu},
      {"PrintScreen", machine::PcKey::print_screen},
      {"Pause", machine::PcKey::pause},
      // Keys a PC keyboard lacks, and names that are not quite a key's.
      {"", machine::PcKey::none},
      {"Unidentified", machine::PcKey::none},
      {"F13", machine::PcKey::none},
      {"MediaPlayPause", machine::PcKey::none},
      {"Escape2", machine::PcKey::none},
      {"escape", machine::PcKey::none},
  };
  // Names must match exactly, including case and length: escape and Escape2 both give none.
  for (const HostKeyCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(pc_key_of(c.code), c.key);
  }
}

struct EventCase {
  std::string_view code;
  bool down;
};

// Plays the events in order on a new keyboard, so held modifiers last for one call only. Each
// event overwrites the bytes of the one before, which leaves those of the last event; an empty
// list gives no bytes.
std::vector<std::uint8_t> last_bytes(const std::vector<EventCase>& events) {
  PageKeyboard keyboard;
  std::vector<std::uint8_t> bytes;
  for (const EventCase& e : events) {
    const machine::ScanCodeBytes sent = keyboard.key_event(e.code, e.down);
    bytes.assign(sent.view().begin(), sent.view().end());
  }
  return bytes;
}

TEST(PageKeyboard, HeldCtrlMakesPauseBreakAndHeldAltMakesPrintScreenSysRq) {
  using Bytes = std::vector<std::uint8_t>;
  // Pause sends its press and release codes together when it goes down: E1 1D 45, then the same
  // with the top bit set, E1 9D C5.
  EXPECT_EQ(last_bytes({{"Pause", true}}), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  EXPECT_EQ(last_bytes({{"ControlRight", true}, {"Pause", true}}), (Bytes{0xE0, 0x46, 0xE0, 0xC6}));
  // Ctrl counts only while it is down, so after its release Pause is plain again.
  EXPECT_EQ(last_bytes({{"ControlLeft", true}, {"ControlLeft", false}, {"Pause", true}}),
            (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  EXPECT_EQ(last_bytes({{"AltLeft", true}, {"PrintScreen", true}}), (Bytes{0x54}));
  // The right Alt is still down when the left one goes up, so this is still SysRq: its release is
  // 54 with the top bit set, D4.
  EXPECT_EQ(
      last_bytes(
          {{"AltLeft", true}, {"AltRight", true}, {"AltLeft", false}, {"PrintScreen", false}}),
      (Bytes{0xD4}));
  // The release undoes the press E0 2A E0 37 in reverse order, each code with its top bit set: 37
  // becomes B7, then 2A becomes AA.
  EXPECT_EQ(last_bytes({{"PrintScreen", false}}), (Bytes{0xE0, 0xB7, 0xE0, 0xAA}));
}

}  // namespace
}  // namespace front_ends::page
