// Which key of the PC keyboard each key a browser names is.
//
// A browser reports each key by its physical position (KeyboardEvent.code,
// "KeyA", "Escape", "ArrowUp", ...), which is what a scan code identifies
// too, whatever the layout. A typematic repeat comes as another key going
// down.
#pragma once

#include <string_view>

#include "machine/pc_keyboard.h"

namespace front_ends::page {

// PcKey::none for keys a PC keyboard does not have.
machine::PcKey pc_key_of(std::string_view code);

// The page's keys as the PC keyboard sends them. The keyboard itself knows
// which of its Ctrl and Alt keys are down, which turns Pause into Break and
// Print Screen into SysRq; so does this, from the events it is given.
class PageKeyboard {
 public:
  machine::ScanCodeBytes key_event(std::string_view code, bool key_down);

 private:
  bool left_ctrl_ = false;
  bool right_ctrl_ = false;
  bool left_alt_ = false;
  bool right_alt_ = false;
};

}  // namespace front_ends::page
