/*
 * Turns a browser's key name and direction into the bytes of a set-1 scan code. Pause and
 * PrintScreen have sequences of their own and are answered first; other names are looked up in a
 * constant table, whose make code and extended flag give one or two bytes. No state is kept
 * between calls, so the result depends on the arguments alone.
 */
#include "machine/page/scan_codes.h"

#include <algorithm>
#include <array>

namespace machine::page {
namespace {

// One row of the table: the browser's name for the key and what is needed to build both its make
// and its break sequence.
struct KeyPosition {
  std::string_view code;
  // Below 0x80 in every row, which leaves bit 7 free to mark the break.
  std::uint8_t make;
  // Tells apart keys that share a make code: Enter and NumpadEnter are both 0x1C, but only the
  // second sends the prefix.
  bool extended;
};

// Sent before the code on the way down and on the way up alike.
constexpr std::uint8_t extended_prefix = 0xE0;
constexpr std::uint8_t break_bit = 0x80;

// clang-format off
constexpr std::array key_positions{
    KeyPosition{"Escape", 0x01, false},
    KeyPosition{"Digit1", 0x02, false}, KeyPosition{"Digit2", 0x03, false},
    KeyPosition{"Digit3", 0x04, false}, KeyPosition{"Digit4", 0x05, false},
    KeyPosition{"Digit5", 0x06, false}, KeyPosition{"Digit6", 0x07, false},
    KeyPosition{"Digit7", 0x08, false}, KeyPosition{"Digit8", 0x09, false},
    KeyPosition{"Digit9", 0x0A, false}, KeyPosition{"Digit0", 0x0B, false},
    KeyPosition{"Minus", 0x0C, false}, KeyPosition{"Equal", 0x0D, false},
    KeyPosition{"Backspace", 0x0E, false}, KeyPosition{"Tab", 0x0F, false},
    KeyPosition{"KeyQ", 0x10, false}, KeyPosition{"KeyW", 0x11, false},
    KeyPosition{"KeyE", 0x12, false}, KeyPosition{"KeyR", 0x13, false},
    KeyPosition{"KeyT", 0x14, false}, KeyPosition{"KeyY", 0x15, false},
    KeyPosition{"KeyU", 0x16, false}, KeyPosition{"KeyI", 0x17, false},
    KeyPosition{"KeyO", 0x18, false}, KeyPosition{"KeyP", 0x19, false},
    KeyPosition{"BracketLeft", 0x1A, false}, KeyPosition{"BracketRight", 0x1B, false},
    KeyPosition{"Enter", 0x1C, false}, KeyPosition{"ControlLeft", 0x1D, false},
    KeyPosition{"KeyA", 0x1E, false}, KeyPosition{"KeyS", 0x1F, false},
    KeyPosition{"KeyD", 0x20, false}, KeyPosition{"KeyF", 0x21, false},
    KeyPosition{"KeyG", 0x22, false}, KeyPosition{"KeyH", 0x23, false},
    KeyPosition{"KeyJ", 0x24, false}, KeyPosition{"KeyK", 0x25, false},
    KeyPosition{"KeyL", 0x26, false}, KeyPosition{"Semicolon", 0x27, false},
    KeyPosition{"Quote", 0x28, false}, KeyPosition{"Backquote", 0x29, false},
    KeyPosition{"ShiftLeft", 0x2A, false}, KeyPosition{"Backslash", 0x2B, false},
    KeyPosition{"KeyZ", 0x2C, false}, KeyPosition{"KeyX", 0x2D, false},
    KeyPosition{"KeyC", 0x2E, false}, KeyPosition{"KeyV", 0x2F, false},
    KeyPosition{"KeyB", 0x30, false}, KeyPosition{"KeyN", 0x31, false},
    KeyPosition{"KeyM", 0x32, false}, KeyPosition{"Comma", 0x33, false},
    KeyPosition{"Period", 0x34, false}, KeyPosition{"Slash", 0x35, false},
    KeyPosition{"ShiftRight", 0x36, false}, KeyPosition{"NumpadMultiply", 0x37, false},
    KeyPosition{"AltLeft", 0x38, false}, KeyPosition{"Space", 0x39, false},
    KeyPosition{"CapsLock", 0x3A, false},
    KeyPosition{"F1", 0x3B, false}, KeyPosition{"F2", 0x3C, false},
    KeyPosition{"F3", 0x3D, false}, KeyPosition{"F4", 0x3E, false},
    KeyPosition{"F5", 0x3F, false}, KeyPosition{"F6", 0x40, false},
    KeyPosition{"F7", 0x41, false}, KeyPosition{"F8", 0x42, false},
    KeyPosition{"F9", 0x43, false}, KeyPosition{"F10", 0x44, false},
    KeyPosition{"NumLock", 0x45, false}, KeyPosition{"ScrollLock", 0x46, false},
    KeyPosition{"Numpad7", 0x47, false}, KeyPosition{"Numpad8", 0x48, false},
    KeyPosition{"Numpad9", 0x49, false}, KeyPosition{"NumpadSubtract", 0x4A, false},
    KeyPosition{"Numpad4", 0x4B, false}, KeyPosition{"Numpad5", 0x4C, false},
    KeyPosition{"Numpad6", 0x4D, false}, KeyPosition{"NumpadAdd", 0x4E, false},
    KeyPosition{"Numpad1", 0x4F, false}, KeyPosition{"Numpad2", 0x50, false},
    KeyPosition{"Numpad3", 0x51, false}, KeyPosition{"Numpad0", 0x52, false},
    KeyPosition{"NumpadDecimal", 0x53, false}, KeyPosition{"IntlBackslash", 0x56, false},
    KeyPosition{"F11", 0x57, false}, KeyPosition{"F12", 0x58, false},
    KeyPosition{"NumpadEnter", 0x1C, true}, KeyPosition{"ControlRight", 0x1D, true},
    KeyPosition{"NumpadDivide", 0x35, true}, KeyPosition{"AltRight", 0x38, true},
    KeyPosition{"Home", 0x47, true}, KeyPosition{"ArrowUp", 0x48, true},
    KeyPosition{"PageUp", 0x49, true}, KeyPosition{"ArrowLeft", 0x4B, true},
    KeyPosition{"ArrowRight", 0x4D, true}, KeyPosition{"End", 0x4F, true},
    KeyPosition{"ArrowDown", 0x50, true}, KeyPosition{"PageDown", 0x51, true},
    KeyPosition{"Insert", 0x52, true}, KeyPosition{"Delete", 0x53, true},
    KeyPosition{"MetaLeft", 0x5B, true}, KeyPosition{"MetaRight", 0x5C, true},
    KeyPosition{"ContextMenu", 0x5D, true},
};
// clang-format on

}  // namespace

ScanCodeBytes scan_code_bytes(std::string_view code, bool key_down) {
  // Pause and PrintScreen have no row in the table, so without these two branches they would come
  // out as unknown keys.
  if (code == "Pause") {
    // A release must give an empty result here, because the press has already sent the break
    // codes.
    if (!key_down) {
      return ScanCodeBytes{{}, 0};
    }
    // The first three bytes are the make half and the last three the break half: 0x1D and 0x45
    // with bit 7 set are 0x9D and 0xC5. This is the longest sequence and fills max_scan_code_bytes
    // exactly.
    return ScanCodeBytes{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6};
  }
  if (code == "PrintScreen") {
    // Two prefixed codes each way. The release undoes the press in reverse order: 0x37 goes up
    // first as 0xB7, then 0x2A as 0xAA.
    return key_down ? ScanCodeBytes{{extended_prefix, 0x2A, extended_prefix, 0x37}, 4}
                    : ScanCodeBytes{{extended_prefix, 0xB7, extended_prefix, 0xAA}, 4};
  }
  // A linear search by exact, case-sensitive name; each name has one row, so the order of the rows
  // does not matter.
  const auto* key = std::find_if(key_positions.begin(), key_positions.end(),
                                 [&](const KeyPosition& k) { return k.code == code; });
  // A name without a row is not an error: the count of 0 tells the caller to send nothing.
  if (key == key_positions.end()) {
    return ScanCodeBytes{{}, 0};
  }
  // The OR is done in int, hence the cast back to a byte. Escape gives 0x01 going down and 0x81
  // going up.
  const auto last = static_cast<std::uint8_t>(key_down ? key->make : key->make | break_bit);
  // ArrowUp, for example, sends 0xE0 0x48 going down and 0xE0 0xC8 going up.
  if (key->extended) {
    return ScanCodeBytes{{extended_prefix, last}, 2};
  }
  // The unused bytes of the array are zero, so only count says where the sequence ends.
  return ScanCodeBytes{{last}, 1};
}

}  // namespace machine::page
