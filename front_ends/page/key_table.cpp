/*
 * Turns a browser's key code and direction into the bytes a PC keyboard sends. pc_key_of finds the
 * key by its exact text in a constant table; key_event then updates the flag of a Ctrl or Alt key
 * and hands key, direction and held state to scan_code_bytes. Those four flags are all that is
 * kept from one event to the next, so events must be given in the order they happened, each
 * release as well as each press.
 */
#include "front_ends/page/key_table.h"

#include <algorithm>
#include <array>

namespace front_ends::page {
namespace {

// One row of the table below. The code is a view of a string literal, which lives as long as the
// program, so the table is built at compile time and allocates nothing. Rows are found by their
// text and not by position, so their order is free; were a code listed twice, the first row would
// win.
struct HostKey {
  std::string_view code;
  machine::PcKey key;
};

// clang-format off
constexpr std::array host_keys{
    HostKey{"Escape", machine::PcKey::escape},
    HostKey{"Digit1", machine::PcKey::digit_1}, HostKey{"Digit2", machine::PcKey::digit_2},
    HostKey{"Digit3", machine::PcKey::digit_3}, HostKey{"Digit4", machine::PcKey::digit_4},
    HostKey{"Digit5", machine::PcKey::digit_5}, HostKey{"Digit6", machine::PcKey::digit_6},
    HostKey{"Digit7", machine::PcKey::digit_7}, HostKey{"Digit8", machine::PcKey::digit_8},
    HostKey{"Digit9", machine::PcKey::digit_9}, HostKey{"Digit0", machine::PcKey::digit_0},
    HostKey{"Minus", machine::PcKey::minus}, HostKey{"Equal", machine::PcKey::equals},
    HostKey{"Backspace", machine::PcKey::backspace}, HostKey{"Tab", machine::PcKey::tab},
    HostKey{"KeyQ", machine::PcKey::q}, HostKey{"KeyW", machine::PcKey::w},
    HostKey{"KeyE", machine::PcKey::e}, HostKey{"KeyR", machine::PcKey::r},
    HostKey{"KeyT", machine::PcKey::t}, HostKey{"KeyY", machine::PcKey::y},
    HostKey{"KeyU", machine::PcKey::u}, HostKey{"KeyI", machine::PcKey::i},
    HostKey{"KeyO", machine::PcKey::o}, HostKey{"KeyP", machine::PcKey::p},
    HostKey{"BracketLeft", machine::PcKey::left_bracket}, HostKey{"BracketRight", machine::PcKey::right_bracket},
    HostKey{"Enter", machine::PcKey::enter}, HostKey{"ControlLeft", machine::PcKey::left_ctrl},
    HostKey{"KeyA", machine::PcKey::a}, HostKey{"KeyS", machine::PcKey::s},
    HostKey{"KeyD", machine::PcKey::d}, HostKey{"KeyF", machine::PcKey::f},
    HostKey{"KeyG", machine::PcKey::g}, HostKey{"KeyH", machine::PcKey::h},
    HostKey{"KeyJ", machine::PcKey::j}, HostKey{"KeyK", machine::PcKey::k},
    HostKey{"KeyL", machine::PcKey::l}, HostKey{"Semicolon", machine::PcKey::semicolon},
    HostKey{"Quote", machine::PcKey::apostrophe}, HostKey{"Backquote", machine::PcKey::grave},
    HostKey{"ShiftLeft", machine::PcKey::left_shift}, HostKey{"Backslash", machine::PcKey::backslash},
    HostKey{"KeyZ", machine::PcKey::z}, HostKey{"KeyX", machine::PcKey::x},
    HostKey{"KeyC", machine::PcKey::c}, HostKey{"KeyV", machine::PcKey::v},
    HostKey{"KeyB", machine::PcKey::b}, HostKey{"KeyN", machine::PcKey::n},
    HostKey{"KeyM", machine::PcKey::m}, HostKey{"Comma", machine::PcKey::comma},
    HostKey{"Period", machine::PcKey::period}, HostKey{"Slash", machine::PcKey::slash},
    HostKey{"ShiftRight", machine::PcKey::right_shift}, HostKey{"NumpadMultiply", machine::PcKey::keypad_multiply},
    HostKey{"AltLeft", machine::PcKey::left_alt}, HostKey{"Space", machine::PcKey::space},
    HostKey{"CapsLock", machine::PcKey::caps_lock},
    HostKey{"F1", machine::PcKey::f1}, HostKey{"F2", machine::PcKey::f2},
    HostKey{"F3", machine::PcKey::f3}, HostKey{"F4", machine::PcKey::f4},
    HostKey{"F5", machine::PcKey::f5}, HostKey{"F6", machine::PcKey::f6},
    HostKey{"F7", machine::PcKey::f7}, HostKey{"F8", machine::PcKey::f8},
    HostKey{"F9", machine::PcKey::f9}, HostKey{"F10", machine::PcKey::f10},
    HostKey{"NumLock", machine::PcKey::num_lock}, HostKey{"ScrollLock", machine::PcKey::scroll_lock},
    HostKey{"Numpad7", machine::PcKey::keypad_7}, HostKey{"Numpad8", machine::PcKey::keypad_8},
    HostKey{"Numpad9", machine::PcKey::keypad_9}, HostKey{"NumpadSubtract", machine::PcKey::keypad_minus},
    HostKey{"Numpad4", machine::PcKey::keypad_4}, HostKey{"Numpad5", machine::PcKey::keypad_5},
    HostKey{"Numpad6", machine::PcKey::keypad_6}, HostKey{"NumpadAdd", machine::PcKey::keypad_plus},
    HostKey{"Numpad1", machine::PcKey::keypad_1}, HostKey{"Numpad2", machine::PcKey::keypad_2},
    HostKey{"Numpad3", machine::PcKey::keypad_3}, HostKey{"Numpad0", machine::PcKey::keypad_0},
    HostKey{"NumpadDecimal", machine::PcKey::keypad_period}, HostKey{"IntlBackslash", machine::PcKey::international_backslash},
    HostKey{"F11", machine::PcKey::f11}, HostKey{"F12", machine::PcKey::f12},
    HostKey{"NumpadEnter", machine::PcKey::keypad_enter}, HostKey{"ControlRight", machine::PcKey::right_ctrl},
    HostKey{"NumpadDivide", machine::PcKey::keypad_divide}, HostKey{"AltRight", machine::PcKey::right_alt},
    HostKey{"Home", machine::PcKey::home}, HostKey{"ArrowUp", machine::PcKey::up},
    HostKey{"PageUp", machine::PcKey::page_up}, HostKey{"ArrowLeft", machine::PcKey::left},
    HostKey{"ArrowRight", machine::PcKey::right}, HostKey{"End", machine::PcKey::end},
    HostKey{"ArrowDown", machine::PcKey::down}, HostKey{"PageDown", machine::PcKey::page_down},
    HostKey{"Insert", machine::PcKey::insert}, HostKey{"Delete", machine::PcKey::delete_key},
    HostKey{"MetaLeft", machine::PcKey::left_windows}, HostKey{"MetaRight", machine::PcKey::right_windows},
    HostKey{"ContextMenu", machine::PcKey::menu},
    HostKey{"PrintScreen", machine::PcKey::print_screen}, HostKey{"Pause", machine::PcKey::pause},
};
// clang-format on

}  // namespace

// Walks the table from the front and compares whole strings, case included: "KeyA" gives PcKey::a,
// while "keya" or "A" matches no row and gives none. The search is linear, which is enough for a
// short table read once per key event.
machine::PcKey pc_key_of(std::string_view code) {
  const auto* found = std::find_if(host_keys.begin(), host_keys.end(),
                                   [&](const HostKey& k) { return k.code == code; });
  // The end must be tested before found is read, since it points past the last row.
  return found == host_keys.end() ? machine::PcKey::none : found->key;
}

// The flags are updated before the bytes are asked for, so the held state already includes this
// event: ControlLeft going down is sent with Ctrl held, and its release with that side up. A
// repeat arrives as one more press and sets a flag that is already set.
machine::ScanCodeBytes PageKeyboard::key_event(std::string_view code, bool key_down) {
  const machine::PcKey key = pc_key_of(code);
  // Left and right have flags of their own so that letting go of one side does not end the hold of
  // the other: with both Ctrl keys down, releasing ControlLeft leaves right_ctrl_ true, and Ctrl
  // still counts as held.
  switch (key) {
    case machine::PcKey::left_ctrl:
      left_ctrl_ = key_down;
      break;
    case machine::PcKey::right_ctrl:
      right_ctrl_ = key_down;
      break;
    case machine::PcKey::left_alt:
      left_alt_ = key_down;
      break;
    case machine::PcKey::right_alt:
      right_alt_ = key_down;
      break;
    // Other keys, none included, leave the flags as they are and still go on to scan_code_bytes.
    default:
      break;
  }
  return machine::scan_code_bytes(
      key, key_down ? machine::KeyEvent::press : machine::KeyEvent::release,
      machine::HeldModifiers{left_ctrl_ || right_ctrl_, left_alt_ || right_alt_});
}

}  // namespace front_ends::page
