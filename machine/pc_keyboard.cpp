/*
 * Turns one key event into its scan code bytes: Pause and Print Screen have sequences of their
 * own, and every other key but none is worked out from its number alone.
 */
#include "machine/pc_keyboard.h"

#include <initializer_list>

namespace machine {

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
      // Alt is looked at anew for each event, so a release with Alt held sends D4h whatever the
      // press sent.
      if (held.alt) {
        return sequence({static_cast<std::uint8_t>(sys_rq | released_bit)});
      }
      return released ? sequence({0xE0, 0xB7, 0xE0, 0xAA}) : sequence({0xE0, 0x2A, 0xE0, 0x37});
    default:
      break;
  }
  const auto number = static_cast<std::uint16_t>(key);
  // The low byte is the make code and a release sets bit 7: up, E048h, sends E0 48 going down and
  // E0 C8 coming up.
  const auto code = static_cast<std::uint8_t>((number & 0xFF) | released_bit);
  if ((number >> 8) == extended_prefix) {
    return sequence({extended_prefix, code});
  }
  return sequence({code});
}

}  // namespace machine
