#include "front_ends/window/key_routing.h"

#include "front_ends/window/key_table.h"

namespace front_ends::window {

KeyRoute KeyRouter::route(SDL_Scancode key, bool pressed, bool repeat, Uint16 modifiers) {
  if (key < 0 || key >= SDL_NUM_SCANCODES) {
    return {};
  }
  bool& kept = kept_by_host_[static_cast<std::size_t>(key)];
  if (kept) {
    if (!pressed) {
      kept = false;
    }
    return {};
  }
  const bool alt = (modifiers & KMOD_ALT) != 0;
  const bool enter = key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_KP_ENTER;
  if (pressed && (key == SDL_SCANCODE_F11 || (enter && alt))) {
    kept = true;
    // A repeat whose press the host did not see (the window gained focus
    // with the key down) keeps the key but does not toggle.
    return KeyRoute{!repeat, {}};
  }
  const machine::KeyEvent event = !pressed ? machine::KeyEvent::release
                                  : repeat ? machine::KeyEvent::repeat
                                           : machine::KeyEvent::press;
  // A host that names SysRq apart reports Print Screen with Alt held.
  const machine::HeldModifiers held{(modifiers & KMOD_CTRL) != 0,
                                    alt || key == SDL_SCANCODE_SYSREQ};
  return KeyRoute{false, machine::scan_code_bytes(pc_key_of(key), event, held)};
}

}  // namespace front_ends::window
