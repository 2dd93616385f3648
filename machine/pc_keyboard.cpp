#include "machine/pc_keyboard.h"

#include <initializer_list>

namespace machine {

const std::array<PcKey, 105> pc_keys = {
    PcKey::escape,
    PcKey::digit_1,
    PcKey::digit_2,
    PcKey::digit_3,
    PcKey::digit_4,
    PcKey::digit_5,
    PcKey::digit_6,
    PcKey::digit_7,
    PcKey::digit_8,
    PcKey::digit_9,
    PcKey::digit_0,
    PcKey::minus,
    PcKey::equals,
    PcKey::backspace,
    PcKey::tab,
    PcKey::q,
    PcKey::w,
    PcKey::e,
    PcKey::r,
    PcKey::t,
    PcKey::y,
    PcKey::u,
    PcKey::i,
    PcKey::o,
    PcKey::p,
    PcKey::left_bracket,
    PcKey::right_bracket,
    PcKey::enter,
    PcKey::left_ctrl,
    PcKey::a,
    PcKey::s,
    PcKey::d,
    PcKey::f,
    PcKey::g,
    PcKey::h,
    PcKey::j,
    PcKey::k,
    PcKey::l,
    PcKey::semicolon,
    PcKey::apostrophe,
    PcKey::grave,
    PcKey::left_shift,
    PcKey::backslash,
    PcKey::z,
    PcKey::x,
    PcKey::c,
    PcKey::v,
    PcKey::b,
    PcKey::n,
    PcKey::m,
    PcKey::comma,
    PcKey::period,
    PcKey::slash,
    PcKey::right_shift,
    PcKey::keypad_multiply,
    PcKey::left_alt,
    PcKey::space,
    PcKey::caps_lock,
    PcKey::f1,
    PcKey::f2,
    PcKey::f3,
    PcKey::f4,
    PcKey::f5,
    PcKey::f6,
    PcKey::f7,
    PcKey::f8,
    PcKey::f9,
    PcKey::f10,
    PcKey::num_lock,
    PcKey::scroll_lock,
    PcKey::keypad_7,
    PcKey::keypad_8,
    PcKey::keypad_9,
    PcKey::keypad_minus,
    PcKey::keypad_4,
    PcKey::keypad_5,
    PcKey::keypad_6,
    PcKey::keypad_plus,
    PcKey::keypad_1,
    PcKey::keypad_2,
    PcKey::keypad_3,
    PcKey::keypad_0,
    PcKey::keypad_period,
    PcKey::international_backslash,
    PcKey::f11,
    PcKey::f12,
    PcKey::keypad_enter,
    PcKey::right_ctrl,
    PcKey::keypad_divide,
    PcKey::print_screen,
    PcKey::right_alt,
    PcKey::home,
    PcKey::up,
    PcKey::page_up,
    PcKey::left,
    PcKey::right,
    PcKey::end,
    PcKey::down,
    PcKey::page_down,
    PcKey::insert,
    PcKey::delete_key,
    PcKey::left_windows,
    PcKey::right_windows,
    PcKey::menu,
    PcKey::pause,
};

namespace {

constexpr std::uint8_t break_bit = 0x80;
constexpr std::uint8_t extended_prefix = 0xE0;
constexpr std::uint8_t sys_rq = 0x54;

ScanCodeBytes sequence(std::initializer_list<std::uint8_t> bytes) {
  ScanCodeBytes out;
  for (const std::uint8_t b : bytes) {
    out.bytes[static_cast<std::size_t>(out.length++)] = b;
  }
  return out;
}

}  // namespace

ScanCodeBytes scan_code_bytes(PcKey key, KeyEvent event, HeldModifiers held) {
  const bool released = event == KeyEvent::release;
  const auto released_bit = static_cast<std::uint8_t>(released ? break_bit : 0);
  switch (key) {
    case PcKey::none:
      return {};
    case PcKey::pause:
      if (event != KeyEvent::press) {
        return {};
      }
      return held.ctrl ? sequence({0xE0, 0x46, 0xE0, 0xC6})
                       : sequence({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
    case PcKey::print_screen:
      if (held.alt) {
        return sequence({static_cast<std::uint8_t>(sys_rq | released_bit)});
      }
      return released ? sequence({0xE0, 0xB7, 0xE0, 0xAA}) : sequence({0xE0, 0x2A, 0xE0, 0x37});
    default:
      break;
  }
  const auto number = static_cast<std::uint16_t>(key);
  const auto code = static_cast<std::uint8_t>((number & 0xFF) | released_bit);
  if ((number >> 8) == extended_prefix) {
    return sequence({extended_prefix, code});
  }
  return sequence({code});
}

}  // namespace machine
