// Which key of the PC keyboard each of the host's key positions is.
#pragma once

#include <SDL_scancode.h>

#include "machine/pc_keyboard.h"

namespace front_ends::window {

// PcKey::none for positions a PC keyboard does not have. SDL_SCANCODE_SYSREQ
// is Print Screen; the key router holds Alt for it, as SysRq is that key
// with Alt.
machine::PcKey pc_key_of(SDL_Scancode key);

}  // namespace front_ends::window
