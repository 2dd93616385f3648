// Which key events are the host's and which the PC keyboard's.
//
// Alt+Enter and F11 toggle fullscreen; their press, repeats and release all
// stay with the host, even when Alt is let go before Enter. Every other key
// goes to the keyboard port as its set-1 bytes, the make code again on each
// typematic repeat.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <array>

#include "machine/pc_keyboard.h"

namespace front_ends::window {

struct KeyRoute {
  bool toggle_fullscreen = false;
  machine::ScanCodeBytes bytes;  // for the keyboard port; empty when the host keeps the event
};

class KeyRouter {
 public:
  KeyRoute route(SDL_Scancode key, bool pressed, bool repeat, Uint16 modifiers);

 private:
  std::array<bool, SDL_NUM_SCANCODES> kept_by_host_{};
};

}  // namespace front_ends::window
