/*
 * Checks the page's key input in two steps: the lookup from a browser key name to a PC key, and
 * the keyboard that carries Ctrl and Alt over from one event to the next. The lookup is tested
 * name by name, without state. The keyboard is tested by playing short event sequences into a new
 * one and comparing the bytes of the last event, so earlier events count only through the
 * modifiers they leave held.
 */
#include "machine/page/key_table.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace machine::page {
namespace {

struct HostKeyCase {
  std::string_view code;
  PcKey key;
};

TEST(PageKeyTable, NamesThePcKeyOfEachPosition) {
  const HostKeyCase cases[] = {
      {"Escape", PcKey::escape},
      {"Digit1", PcKey::digit_1},
      {"Digit0", PcKey::digit_0},
      {"Backspace", PcKey::backspace},
      {"KeyQ", PcKey::q},
      {"Enter", PcKey::enter},
      {"ControlLeft", PcKey::left_ctrl},
      {"KeyA", PcKey::a},
      {"Backquote", PcKey::grave},
      {"ShiftLeft", PcKey::left_shift},
      {"ShiftRight", PcKey::right_shift},
      {"NumpadMultiply", PcKey::keypad_multiply},
      {"Space", PcKey::space},
      {"F10", PcKey::f10},
      {"Numpad7", PcKey::keypad_7},
      {"NumpadDecimal", PcKey::keypad_period},
      {"IntlBackslash", PcKey::international_backslash},
      {"F12", PcKey::f12},
      {"NumpadEnter", PcKey::keypad_enter},
      {"ControlRight", PcKey::right_ctrl},
      {"AltRight", PcKey::right_alt},
      {"ArrowUp", PcKey::up},
      {"Delete", PcKey::delete_key},
      {"MetaLeft", PcKey::left_windows},
      {"ContextMenu", PcKey::menu},
      {"PrintScreen", PcKey::print_screen},
      {"Pause", PcKey::pause},
      // Keys a PC keyboard lacks, and names that are not quite a key's.
      {"", PcKey::none},
      {"Unidentified", PcKey::none},
      {"F13", PcKey::none},
      {"MediaPlayPause", PcKey::none},
      {"Escape2", PcKey::none},
      {"escape", PcKey::none},
  };
  for (const HostKeyCase& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(pc_key_of(c.code), c.key);
  }
}

struct EventCase {
  std::string_view code;
  bool down;
};

// Each event overwrites the bytes of the one before, so the result belongs to the last event
// alone; an empty list gives no bytes.
std::vector<std::uint8_t> last_bytes(const std::vector<EventCase>& events) {
  PageKeyboard keyboard;
  std::vector<std::uint8_t> bytes;
  for (const EventCase& e : events) {
    const ScanCodeBytes sent = keyboard.key_event(e.code, e.down);
    bytes.assign(sent.view().begin(), sent.view().end());
  }
  return bytes;
}

TEST(PageKeyboard, HeldCtrlMakesPauseBreakAndHeldAltMakesPrintScreenSysRq) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(last_bytes({{"Pause", true}}), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  EXPECT_EQ(last_bytes({{"ControlRight", true}, {"Pause", true}}), (Bytes{0xE0, 0x46, 0xE0, 0xC6}));
  // Ctrl is up again before Pause goes down, so Pause sends its ordinary six bytes.
  EXPECT_EQ(last_bytes({{"ControlLeft", true}, {"ControlLeft", false}, {"Pause", true}}),
            (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
  // Left and right Alt must be tracked apart: letting go of the left one while the right is still
  // down leaves Alt held, and Print Screen's release is then 0x54 with the release bit, 0xD4.
  EXPECT_EQ(last_bytes({{"AltLeft", true}, {"PrintScreen", true}}), (Bytes{0x54}));
  EXPECT_EQ(
      last_bytes(
          {{"AltLeft", true}, {"AltRight", true}, {"AltLeft", false}, {"PrintScreen", false}}),
      (Bytes{0xD4}));
  EXPECT_EQ(last_bytes({{"PrintScreen", false}}), (Bytes{0xE0, 0xB7, 0xE0, 0xAA}));
}

}  // namespace
}  // namespace machine::page
