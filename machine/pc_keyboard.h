// The PC keyboard every front-end feeds: the keys of a US PC keyboard, and
// the scan code set 1 bytes it sends for each key going down, repeating and
// coming up.
//
// A key's number is its set-1 make code, with the E0h prefix of the keys
// that the 101-key keyboard added in the high byte. Going down a key sends
// its make code, again at each typematic repeat; coming up it sends the
// break code, the make code with bit 7 set, after the same prefix. Two keys
// are sequences of their own: Print Screen sends a fake Shift around its
// code (E0 2A E0 37, released E0 B7 E0 AA), and with Alt held it is SysRq,
// a plain 54h; Pause sends E1 1D 45 E1 9D C5 going down and nothing coming
// up, and with Ctrl held it is Break, E0 46 E0 C6 at once. Each front-end
// only says which of these keys its host's key is.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace machine {

enum class PcKey : std::uint16_t {
  none = 0,
  escape = 0x01,
  digit_1 = 0x02,
  digit_2 = 0x03,
  digit_3 = 0x04,
  digit_4 = 0x05,
  digit_5 = 0x06,
  digit_6 = 0x07,
  digit_7 = 0x08,
  digit_8 = 0x09,
  digit_9 = 0x0A,
  digit_0 = 0x0B,
  minus = 0x0C,
  equals = 0x0D,
  backspace = 0x0E,
  tab = 0x0F,
  q = 0x10,
  w = 0x11,
  e = 0x12,
  r = 0x13,
  t = 0x14,
  y = 0x15,
  u = 0x16,
  i = 0x17,
  o = 0x18,
  p = 0x19,
  left_bracket = 0x1A,
  right_bracket = 0x1B,
  enter = 0x1C,
  left_ctrl = 0x1D,
  a = 0x1E,
  s = 0x1F,
  d = 0x20,
  f = 0x21,
  g = 0x22,
  h = 0x23,
  j = 0x24,
  k = 0x25,
  l = 0x26,
  semicolon = 0x27,
  apostrophe = 0x28,
  grave = 0x29,
  left_shift = 0x2A,
  backslash = 0x2B,
  z = 0x2C,
  x = 0x2D,
  c = 0x2E,
  v = 0x2F,
  b = 0x30,
  n = 0x31,
  m = 0x32,
  comma = 0x33,
  period = 0x34,
  slash = 0x35,
  right_shift = 0x36,
  keypad_multiply = 0x37,
  left_alt = 0x38,
  space = 0x39,
  caps_lock = 0x3A,
  f1 = 0x3B,
  f2 = 0x3C,
  f3 = 0x3D,
  f4 = 0x3E,
  f5 = 0x3F,
  f6 = 0x40,
  f7 = 0x41,
  f8 = 0x42,
  f9 = 0x43,
  f10 = 0x44,
  num_lock = 0x45,
  scroll_lock = 0x46,
  keypad_7 = 0x47,
  keypad_8 = 0x48,
  keypad_9 = 0x49,
  keypad_minus = 0x4A,
  keypad_4 = 0x4B,
  keypad_5 = 0x4C,
  keypad_6 = 0x4D,
  keypad_plus = 0x4E,
  keypad_1 = 0x4F,
  keypad_2 = 0x50,
  keypad_3 = 0x51,
  keypad_0 = 0x52,
  keypad_period = 0x53,
  // The 102-key keyboard's extra key, between left Shift and Z.
  international_backslash = 0x56,
  f11 = 0x57,
  f12 = 0x58,
  keypad_enter = 0xE01C,
  right_ctrl = 0xE01D,
  keypad_divide = 0xE035,
  print_screen = 0xE037,
  right_alt = 0xE038,
  home = 0xE047,
  up = 0xE048,
  page_up = 0xE049,
  left = 0xE04B,
  right = 0xE04D,
  end = 0xE04F,
  down = 0xE050,
  page_down = 0xE051,
  insert = 0xE052,
  delete_key = 0xE053,
  left_windows = 0xE05B,
  right_windows = 0xE05C,
  menu = 0xE05D,
  pause = 0xE11D,
};

// Every key of the 104-key US keyboard and the 102-key keyboard's extra one.
extern const std::array<PcKey, 105> pc_keys;

enum class KeyEvent : std::uint8_t { press, repeat, release };

// The modifier keys held while a key event happens, as far as they change
// what the key sends.
struct HeldModifiers {
  bool ctrl = false;
  bool alt = false;
};

// At most six bytes: the Pause key's E1 1D 45 E1 9D C5.
struct ScanCodeBytes {
  std::array<std::uint8_t, 6> bytes{};
  int length = 0;

  [[nodiscard]] std::span<const std::uint8_t> view() const& {
    return {bytes.data(), static_cast<std::size_t>(length)};
  }
  // A view of a temporary would outlive it, in a range-for for one.
  void view() const&& = delete;
  [[nodiscard]] bool empty() const { return length == 0; }
  friend bool operator==(const ScanCodeBytes&, const ScanCodeBytes&) = default;
};

// What the keyboard sends for one event of a key; nothing for PcKey::none.
// A repeat of Pause sends nothing either: the key has no typematic repeat.
ScanCodeBytes scan_code_bytes(PcKey key, KeyEvent event, HeldModifiers held = {});

}  // namespace machine
