// The bytes a PC/AT keyboard sends, in scan code set 1, for each key of a US
// PC keyboard, looked up from the host's key position.
#pragma once

#include <SDL_scancode.h>

#include <array>
#include <cstdint>

namespace machine {

// At most six bytes: the Pause key's E1 1D 45 E1 9D C5.
struct ScanCodeBytes {
  std::array<std::uint8_t, 6> bytes{};
  int length = 0;
  friend bool operator==(const ScanCodeBytes&, const ScanCodeBytes&) = default;
};

// The sequence for one key event: pressed (also each typematic repeat) or
// released. Empty for keys a PC keyboard does not have, and for the Pause
// key's release, which sends nothing. Ctrl turns Pause into Break and Alt
// turns Print Screen into SysRq, as the keyboard itself does.
ScanCodeBytes scan_code_bytes(SDL_Scancode key, bool pressed, bool ctrl_held, bool alt_held);

}  // namespace machine
