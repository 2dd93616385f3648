/*
 * Translates a browser's key names into PcKey values by searching a constant table, and adds what
 * a single event does not tell: which Ctrl and Alt keys are down. PageKeyboard::key_event looks
 * the name up, records a modifier's new state and then has scan_code_bytes make the bytes. Its
 * flags follow only the events it is given, so these must come in the order they happened,
 * releases included.
 */
#include "machine/page/key_table.h"

#include <algorithm>
#include <array>

namespace machine::page {
namespace {

// One row of the table. The names are string literals, which live as long as the program, so a
// view of them stays valid.
struct HostKey {
  std::string_view code;
  PcKey key;
};

// clang-format off
constexpr std::array host_keys{
    HostKey{"Escape", PcKey::escape},
    HostKey{"Digit1", PcKey::digit_1}, HostKey{"Digit2", PcKey::digit_2},
    HostKey{"Digit3", PcKey::digit_3}, HostKey{"Digit4", PcKey::digit_4},
    HostKey{"Digit5", PcKey::digit_5}, HostKey{"Digit6", PcKey::digit_6},
    HostKey{"Digit7", PcKey::digit_7}, HostKey{"Digit8", PcKey::digit_8},
    HostKey{"Digit9", PcKey::digit_9}, HostKey{"Digit0", PcKey::digit_0},
    HostKey{"Minus", PcKey::minus}, HostKey{"Equal", PcKey::equals},
    HostKey{"Backspace", PcKey::backspace}, HostKey{"Tab", PcKey::tab},
    HostKey{"KeyQ", PcKey::q}, HostKey{"KeyW", PcKey::w},
    HostKey{"KeyE", PcKey::e}, HostKey{"KeyR", PcKey::r},
    HostKey{"KeyT", PcKey::t}, HostKey{"KeyY", PcKey::y},
    HostKey{"KeyU", PcKey::u}, HostKey{"KeyI", PcKey::i},
    HostKey{"KeyO", PcKey::o}, HostKey{"KeyP", PcKey::p},
    HostKey{"BracketLeft", PcKey::left_bracket}, HostKey{"BracketRight", PcKey::right_bracket},
    HostKey{"Enter", PcKey::enter}, HostKey{"ControlLeft", PcKey::left_ctrl},
    HostKey{"KeyA", PcKey::a}, HostKey{"KeyS", PcKey::s},
    HostKey{"KeyD", PcKey::d}, HostKey{"KeyF", PcKey::f},
    HostKey{"KeyG", PcKey::g}, HostKey{"KeyH", PcKey::h},
    HostKey{"KeyJ", PcKey::j}, HostKey{"KeyK", PcKey::k},
    HostKey{"KeyL", PcKey::l}, HostKey{"Semicolon", PcKey::semicolon},
    HostKey{"Quote", PcKey::apostrophe}, HostKey{"Backquote", PcKey::grave},
    HostKey{"ShiftLeft", PcKey::left_shift}, HostKey{"Backslash", PcKey::backslash},
    HostKey{"KeyZ", PcKey::z}, HostKey{"KeyX", PcKey::x},
    HostKey{"KeyC", PcKey::c}, HostKey{"KeyV", PcKey::v},
    HostKey{"KeyB", PcKey::b}, HostKey{"KeyN", PcKey::n},
    HostKey{"KeyM", PcKey::m}, HostKey{"Comma", PcKey::comma},
    HostKey{"Period", PcKey::period}, HostKey{"Slash", PcKey::slash},
    HostKey{"ShiftRight", PcKey::right_shift}, HostKey{"NumpadMultiply", PcKey::keypad_multiply},
    HostKey{"AltLeft", PcKey::left_alt}, HostKey{"Space", PcKey::space},
    HostKey{"CapsLock", PcKey::caps_lock},
    HostKey{"F1", PcKey::f1}, HostKey{"F2", PcKey::f2},
    HostKey{"F3", PcKey::f3}, HostKey{"F4", PcKey::f4},
    HostKey{"F5", PcKey::f5}, HostKey{"F6", PcKey::f6},
    HostKey{"F7", PcKey::f7}, HostKey{"F8", PcKey::f8},
    HostKey{"F9", PcKey::f9}, HostKey{"F10", PcKey::f10},
    HostKey{"NumLock", PcKey::num_lock}, HostKey{"ScrollLock", PcKey::scroll_lock},
    HostKey{"Numpad7", PcKey::keypad_7}, HostKey{"Numpad8", PcKey::keypad_8},
    HostKey{"Numpad9", PcKey::keypad_9}, HostKey{"NumpadSubtract", PcKey::keypad_minus},
    HostKey{"Numpad4", PcKey::keypad_4}, HostKey{"Numpad5", PcKey::keypad_5},
    HostKey{"Numpad6", PcKey::keypad_6}, HostKey{"NumpadAdd", PcKey::keypad_plus},
    HostKey{"Numpad1", PcKey::keypad_1}, HostKey{"Numpad2", PcKey::keypad_2},
    HostKey{"Numpad3", PcKey::keypad_3}, HostKey{"Numpad0", PcKey::keypad_0},
    HostKey{"NumpadDecimal", PcKey::keypad_period}, HostKey{"IntlBackslash", PcKey::international_backslash},
    HostKey{"F11", PcKey::f11}, HostKey{"F12", PcKey::f12},
    HostKey{"NumpadEnter", PcKey::keypad_enter}, HostKey{"ControlRight", PcKey::right_ctrl},
    HostKey{"NumpadDivide", PcKey::keypad_divide}, HostKey{"AltRight", PcKey::right_alt},
    HostKey{"Home", PcKey::home}, HostKey{"ArrowUp", PcKey::up},
    HostKey{"PageUp", PcKey::page_up}, HostKey{"ArrowLeft", PcKey::left},
    HostKey{"ArrowRight", PcKey::right}, HostKey{"End", PcKey::end},
    HostKey{"ArrowDown", PcKey::down}, HostKey{"PageDown", PcKey::page_down},
    HostKey{"Insert", PcKey::insert}, HostKey{"Delete", PcKey::delete_key},
    HostKey{"MetaLeft", PcKey::left_windows}, HostKey{"MetaRight", PcKey::right_windows},
    HostKey{"ContextMenu", PcKey::menu},
    HostKey{"PrintScreen", PcKey::print_screen}, HostKey{"Pause", PcKey::pause},
};
// clang-format on

}  // namespace

// The comparison is exact and case-sensitive: "KeyA" gives PcKey::a, while "keya" or "a" gives
// PcKey::none.
PcKey pc_key_of(std::string_view code) {
  // The const auto* needs a library whose std::array iterators are plain pointers.
  const auto* found = std::find_if(host_keys.begin(), host_keys.end(),
                                   [&](const HostKey& k) { return k.code == code; });
  // The end of the table must not be dereferenced, so a failed search is answered first.
  return found == host_keys.end() ? PcKey::none : found->key;
}

ScanCodeBytes PageKeyboard::key_event(std::string_view code, bool key_down) {
  const PcKey key = pc_key_of(code);
  // The flags change before the bytes are made, so a modifier's own event already counts with its
  // new state: letting go of the only Ctrl held passes Ctrl as up.
  switch (key) {
    // Left and right have separate flags because either may be let go while the other stays down.
    // With both Ctrl keys held, releasing the left one clears left_ctrl_ alone and Ctrl still
    // counts as held.
    case PcKey::left_ctrl:
      left_ctrl_ = key_down;
      break;
    case PcKey::right_ctrl:
      right_ctrl_ = key_down;
      break;
    case PcKey::left_alt:
      left_alt_ = key_down;
      break;
    case PcKey::right_alt:
      right_alt_ = key_down;
      break;
    // Other keys, PcKey::none among them, leave the flags alone but still go on to
    // scan_code_bytes.
    default:
      break;
  }
  // Either side is enough to hold a modifier. A repeated key down is passed as another press;
  // setting a flag that is already true changes nothing.
  return scan_code_bytes(key, key_down ? KeyEvent::press : KeyEvent::release,
                         HeldModifiers{left_ctrl_ || right_ctrl_, left_alt_ || right_alt_});
}

}  // namespace machine::page
