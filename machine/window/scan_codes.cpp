/*
 * Turns one host key event into the set-1 bytes a PC keyboard would send for it. Most keys come
 * from a table built at compile time from the list of assignments: a make code, with or without an
 * E0 prefix, whose top bit is set on release. Pause and Print Screen do not fit that pattern, so
 * scan_code_bytes() settles them before it looks at the table. The modifiers matter to those two
 * keys alone, and no state is kept between calls.
 */
#include "machine/window/scan_codes.h"

#include <initializer_list>

namespace machine {

namespace {

// none comes first so that it is the zero value and marks a table slot without a key; plain and e0
// tell whether the E0 byte precedes the code.
enum class Prefix : std::uint8_t { none, plain, e0 };

// The make code is the one for a press, below 80h, leaving the top bit free for the release.
struct KeyCode {
  Prefix prefix = Prefix::none;
  std::uint8_t make = 0;
};

struct Assignment {
  SDL_Scancode key;
  KeyCode code;
};

constexpr KeyCode plain(std::uint8_t make) {
  return {Prefix::plain, make};
}
// Shares make codes with plain keys: Enter is 1Ch and keypad Enter is E0h 1Ch, so the prefix alone
// tells them apart.
constexpr KeyCode extended(std::uint8_t make) {
  return {Prefix::e0, make};
}

// Every key of the 104-key US layout and the 102-key layout's extra key next
// to left Shift. Print Screen and Pause are sequences of their own and are
// handled apart.
constexpr Assignment assignments[] = {
    {SDL_SCANCODE_ESCAPE, plain(0x01)},
    {SDL_SCANCODE_1, plain(0x02)},
    {SDL_SCANCODE_2, plain(0x03)},
    {SDL_SCANCODE_3, plain(0x04)},
    {SDL_SCANCODE_4, plain(0x05)},
    {SDL_SCANCODE_5, plain(0x06)},
    {SDL_SCANCODE_6, plain(0x07)},
    {SDL_SCANCODE_7, plain(0x08)},
    {SDL_SCANCODE_8, plain(0x09)},
    {SDL_SCANCODE_9, plain(0x0A)},
    {SDL_SCANCODE_0, plain(0x0B)},
    {SDL_SCANCODE_MINUS, plain(0x0C)},
    {SDL_SCANCODE_EQUALS, plain(0x0D)},
    {SDL_SCANCODE_BACKSPACE, plain(0x0E)},
    {SDL_SCANCODE_TAB, plain(0x0F)},
    {SDL_SCANCODE_Q, plain(0x10)},
    {SDL_SCANCODE_W, plain(0x11)},
    {SDL_SCANCODE_E, plain(0x12)},
    {SDL_SCANCODE_R, plain(0x13)},
    {SDL_SCANCODE_T, plain(0x14)},
    {SDL_SCANCODE_Y, plain(0x15)},
    {SDL_SCANCODE_U, plain(0x16)},
    {SDL_SCANCODE_I, plain(0x17)},
    {SDL_SCANCODE_O, plain(0x18)},
    {SDL_SCANCODE_P, plain(0x19)},
    {SDL_SCANCODE_LEFTBRACKET, plain(0x1A)},
    {SDL_SCANCODE_RIGHTBRACKET, plain(0x1B)},
    {SDL_SCANCODE_RETURN, plain(0x1C)},
    {SDL_SCANCODE_LCTRL, plain(0x1D)},
    {SDL_SCANCODE_A, plain(0x1E)},
    {SDL_SCANCODE_S, plain(0x1F)},
    {SDL_SCANCODE_D, plain(0x20)},
    {SDL_SCANCODE_F, plain(0x21)},
    {SDL_SCANCODE_G, plain(0x22)},
    {SDL_SCANCODE_H, plain(0x23)},
    {SDL_SCANCODE_J, plain(0x24)},
    {SDL_SCANCODE_K, plain(0x25)},
    {SDL_SCANCODE_L, plain(0x26)},
    {SDL_SCANCODE_SEMICOLON, plain(0x27)},
    {SDL_SCANCODE_APOSTROPHE, plain(0x28)},
    {SDL_SCANCODE_GRAVE, plain(0x29)},
    {SDL_SCANCODE_LSHIFT, plain(0x2A)},
    {SDL_SCANCODE_BACKSLASH, plain(0x2B)},
    // ISO keyboards report the key left of Enter as its own position; a PC
    // keyboard sends 2Bh for it all the same.
    {SDL_SCANCODE_NONUSHASH, plain(0x2B)},
    {SDL_SCANCODE_Z, plain(0x2C)},
    {SDL_SCANCODE_X, plain(0x2D)},
    {SDL_SCANCODE_C, plain(0x2E)},
    {SDL_SCANCODE_V, plain(0x2F)},
    {SDL_SCANCODE_B, plain(0x30)},
    {SDL_SCANCODE_N, plain(0x31)},
    {SDL_SCANCODE_M, plain(0x32)},
    {SDL_SCANCODE_COMMA, plain(0x33)},
    {SDL_SCANCODE_PERIOD, plain(0x34)},
    {SDL_SCANCODE_SLASH, plain(0x35)},
    {SDL_SCANCODE_RSHIFT, plain(0x36)},
    {SDL_SCANCODE_KP_MULTIPLY, plain(0x37)},
    {SDL_SCANCODE_LALT, plain(0x38)},
    {SDL_SCANCODE_SPACE, plain(0x39)},
    {SDL_SCANCODE_CAPSLOCK, plain(0x3A)},
    {SDL_SCANCODE_F1, plain(0x3B)},
    {SDL_SCANCODE_F2, plain(0x3C)},
    {SDL_SCANCODE_F3, plain(0x3D)},
    {SDL_SCANCODE_F4, plain(0x3E)},
    {SDL_SCANCODE_F5, plain(0x3F)},
    {SDL_SCANCODE_F6, plain(0x40)},
    {SDL_SCANCODE_F7, plain(0x41)},
    {SDL_SCANCODE_F8, plain(0x42)},
    {SDL_SCANCODE_F9, plain(0x43)},
    {SDL_SCANCODE_F10, plain(0x44)},
    {SDL_SCANCODE_NUMLOCKCLEAR, plain(0x45)},
    {SDL_SCANCODE_SCROLLLOCK, plain(0x46)},
    {SDL_SCANCODE_KP_7, plain(0x47)},
    {SDL_SCANCODE_KP_8, plain(0x48)},
    {SDL_SCANCODE_KP_9, plain(0x49)},
    {SDL_SCANCODE_KP_MINUS, plain(0x4A)},
    {SDL_SCANCODE_KP_4, plain(0x4B)},
    {SDL_SCANCODE_KP_5, plain(0x4C)},
    {SDL_SCANCODE_KP_6, plain(0x4D)},
    {SDL_SCANCODE_KP_PLUS, plain(0x4E)},
    {SDL_SCANCODE_KP_1, plain(0x4F)},
    {SDL_SCANCODE_KP_2, plain(0x50)},
    {SDL_SCANCODE_KP_3, plain(0x51)},
    {SDL_SCANCODE_KP_0, plain(0x52)},
    {SDL_SCANCODE_KP_PERIOD, plain(0x53)},
    {SDL_SCANCODE_SYSREQ, plain(0x54)},
    {SDL_SCANCODE_NONUSBACKSLASH, plain(0x56)},
    {SDL_SCANCODE_F11, plain(0x57)},
    {SDL_SCANCODE_F12, plain(0x58)},
    {SDL_SCANCODE_KP_ENTER, extended(0x1C)},
    {SDL_SCANCODE_RCTRL, extended(0x1D)},
    {SDL_SCANCODE_KP_DIVIDE, extended(0x35)},
    {SDL_SCANCODE_RALT, extended(0x38)},
    {SDL_SCANCODE_HOME, extended(0x47)},
    {SDL_SCANCODE_UP, extended(0x48)},
    {SDL_SCANCODE_PAGEUP, extended(0x49)},
    {SDL_SCANCODE_LEFT, extended(0x4B)},
    {SDL_SCANCODE_RIGHT, extended(0x4D)},
    {SDL_SCANCODE_END, extended(0x4F)},
    {SDL_SCANCODE_DOWN, extended(0x50)},
    {SDL_SCANCODE_PAGEDOWN, extended(0x51)},
    {SDL_SCANCODE_INSERT, extended(0x52)},
    {SDL_SCANCODE_DELETE, extended(0x53)},
    {SDL_SCANCODE_LGUI, extended(0x5B)},
    {SDL_SCANCODE_RGUI, extended(0x5C)},
    {SDL_SCANCODE_APPLICATION, extended(0x5D)},
};

using KeyTable = std::array<KeyCode, SDL_NUM_SCANCODES>;

constexpr KeyTable build_key_table() {
  // Slots that no assignment fills keep Prefix::none and later yield no bytes.
  KeyTable table{};
  for (const Assignment& a : assignments) {
    // A scancode listed twice would keep its last code.
    table[a.key] = a.code;
  }
  return table;
}

constexpr KeyTable key_table = build_key_table();

constexpr std::uint8_t break_bit = 0x80;
constexpr std::uint8_t e0_prefix = 0xE0;

// Appends without a bounds check, so ScanCodeBytes must have room for the longest list passed
// here, the six bytes of Pause.
ScanCodeBytes sequence(std::initializer_list<std::uint8_t> bytes) {
  ScanCodeBytes out;
  for (const std::uint8_t b : bytes) {
    out.bytes[out.length++] = b;
  }
  return out;
}

}  // namespace

// A typematic repeat is passed as another press and gives the make bytes again. An empty result
// means there is nothing to send.
ScanCodeBytes scan_code_bytes(SDL_Scancode key, bool pressed, bool ctrl_held, bool alt_held) {
  const auto released_bit = static_cast<std::uint8_t>(pressed ? 0 : break_bit);
  if (key == SDL_SCANCODE_PAUSE) {
    // Pause sends its whole sequence when pressed and nothing when released;
    // with Ctrl it is Break, a make and break pair sent at once.
    if (!pressed) {
      return {};
    }
    // In both sequences the second half is the first with the top bit set on its codes: 46h
    // becomes C6h, and 1Dh 45h become 9Dh C5h.
    return ctrl_held ? sequence({0xE0, 0x46, 0xE0, 0xC6})
                     : sequence({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
  }
  if (key == SDL_SCANCODE_PRINTSCREEN) {
    // With Alt the key is SysRq and sends a plain code of its own.
    if (alt_held) {
      // 54h when pressed, D4h when released.
      return sequence({static_cast<std::uint8_t>(0x54 | released_bit)});
    }
    // The release undoes the press in reverse order: B7h ends 37h, then AAh ends the 2Ah that was
    // sent first.
    return pressed ? sequence({0xE0, 0x2A, 0xE0, 0x37}) : sequence({0xE0, 0xB7, 0xE0, 0xAA});
  }
  // Must come before the table is indexed, as operator[] does not check.
  if (key < 0 || key >= SDL_NUM_SCANCODES) {
    return {};
  }
  const KeyCode code = key_table[key];
  // Right Ctrl has make code 1Dh, so its release is 1Dh | 80h = 9Dh, sent as E0h 9Dh; the prefix
  // itself stays the same.
  const auto byte = static_cast<std::uint8_t>(code.make | released_bit);
  switch (code.prefix) {
    case Prefix::plain:
      return sequence({byte});
    case Prefix::e0:
      return sequence({e0_prefix, byte});
    // A key without a code falls through to the empty result, whatever byte holds by then.
    case Prefix::none:
      break;
  }
  return {};
}

}  // namespace machine
