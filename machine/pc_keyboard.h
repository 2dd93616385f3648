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

// Each key once, by name and number; the enumeration and the list of all
// keys are both made from it.
// clang-format off
#define KESTRA1_PC_KEYS(KEY) \
  KEY(escape, 0x01) \
  KEY(digit_1, 0x02) \
  KEY(digit_2, 0x03) \
  KEY(digit_3, 0x04) \
  KEY(digit_4, 0x05) \
  KEY(digit_5, 0x06) \
  KEY(digit_6, 0x07) \
  KEY(digit_7, 0x08) \
  KEY(digit_8, 0x09) \
  KEY(digit_9, 0x0A) \
  KEY(digit_0, 0x0B) \
  KEY(minus, 0x0C) \
  KEY(equals, 0x0D) \
  KEY(backspace, 0x0E) \
  KEY(tab, 0x0F) \
  KEY(q, 0x10) \
  KEY(w, 0x11) \
  KEY(e, 0x12) \
  KEY(r, 0x13) \
  KEY(t, 0x14) \
  KEY(y, 0x15) \
  KEY(u, 0x16) \
  KEY(i, 0x17) \
  KEY(o, 0x18) \
  KEY(p, 0x19) \
  KEY(left_bracket, 0x1A) \
  KEY(right_bracket, 0x1B) \
  KEY(enter, 0x1C) \
  KEY(left_ctrl, 0x1D) \
  KEY(a, 0x1E) \
  KEY(s, 0x1F) \
  KEY(d, 0x20) \
  KEY(f, 0x21) \
  KEY(g, 0x22) \
  KEY(h, 0x23) \
  KEY(j, 0x24) \
  KEY(k, 0x25) \
  KEY(l, 0x26) \
  KEY(semicolon, 0x27) \
  KEY(apostrophe, 0x28) \
  KEY(grave, 0x29) \
  KEY(left_shift, 0x2A) \
  KEY(backslash, 0x2B) \
  KEY(z, 0x2C) \
  KEY(x, 0x2D) \
  KEY(c, 0x2E) \
  KEY(v, 0x2F) \
  KEY(b, 0x30) \
  KEY(n, 0x31) \
  KEY(m, 0x32) \
  KEY(comma, 0x33) \
  KEY(period, 0x34) \
  KEY(slash, 0x35) \
  KEY(right_shift, 0x36) \
  KEY(keypad_multiply, 0x37) \
  KEY(left_alt, 0x38) \
  KEY(space, 0x39) \
  KEY(caps_lock, 0x3A) \
  KEY(f1, 0x3B) \
  KEY(f2, 0x3C) \
  KEY(f3, 0x3D) \
  KEY(f4, 0x3E) \
  KEY(f5, 0x3F) \
  KEY(f6, 0x40) \
  KEY(f7, 0x41) \
  KEY(f8, 0x42) \
  KEY(f9, 0x43) \
  KEY(f10, 0x44) \
  KEY(num_lock, 0x45) \
  KEY(scroll_lock, 0x46) \
  KEY(keypad_7, 0x47) \
  KEY(keypad_8, 0x48) \
  KEY(keypad_9, 0x49) \
  KEY(keypad_minus, 0x4A) \
  KEY(keypad_4, 0x4B) \
  KEY(keypad_5, 0x4C) \
  KEY(keypad_6, 0x4D) \
  KEY(keypad_plus, 0x4E) \
  KEY(keypad_1, 0x4F) \
  KEY(keypad_2, 0x50) \
  KEY(keypad_3, 0x51) \
  KEY(keypad_0, 0x52) \
  KEY(keypad_period, 0x53) \
  KEY(international_backslash, 0x56) \
  KEY(f11, 0x57) \
  KEY(f12, 0x58) \
  KEY(keypad_enter, 0xE01C) \
  KEY(right_ctrl, 0xE01D) \
  KEY(keypad_divide, 0xE035) \
  KEY(print_screen, 0xE037) \
  KEY(right_alt, 0xE038) \
  KEY(home, 0xE047) \
  KEY(up, 0xE048) \
  KEY(page_up, 0xE049) \
  KEY(left, 0xE04B) \
  KEY(right, 0xE04D) \
  KEY(end, 0xE04F) \
  KEY(down, 0xE050) \
  KEY(page_down, 0xE051) \
  KEY(insert, 0xE052) \
  KEY(delete_key, 0xE053) \
  KEY(left_windows, 0xE05B) \
  KEY(right_windows, 0xE05C) \
  KEY(menu, 0xE05D) \
  KEY(pause, 0xE11D)
// clang-format on

enum class PcKey : std::uint16_t {
  none = 0,
#define KESTRA1_PC_KEY_ENUMERATOR(name, number) name = (number),
  KESTRA1_PC_KEYS(KESTRA1_PC_KEY_ENUMERATOR)
#undef KESTRA1_PC_KEY_ENUMERATOR
};

// Every key of the 104-key US keyboard and the 102-key keyboard's extra one
// (international_backslash, between left Shift and Z).
inline constexpr std::array pc_keys{
#define KESTRA1_PC_KEY_ITEM(name, number) PcKey::name,
    KESTRA1_PC_KEYS(KESTRA1_PC_KEY_ITEM)
#undef KESTRA1_PC_KEY_ITEM
};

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
