#include "app/host_displays.h"

#include <vector>

#include "front_ends/front_end_chooser.h"
#include "front_ends/window/window_front_end.h"

namespace app {

const char* const host_displays_text =
    "It shows the plasma in a window. Where no window can be opened it\n"
    "writes its run-time error report and ends with exit status 5.\n";

int start_up_on_host_displays(const machine::Program& program, const CommandLine& line) {
  front_ends::window::WindowSettings window_settings = line.window;
  window_settings.pace = choose_pace(line.pace);
  front_ends::window::WindowFrontEnd window(window_settings);
  // No terminal display here: --terminal leaves nothing to show it on.
  std::vector<machine::FrontEnd*> candidates{&window};
  if (line.display == DisplayChoice::terminal_only) {
    candidates.clear();
  }
  front_ends::FrontEndChooser chosen(std::move(candidates));
  return machine::start_up(chosen, program);
}

}  // namespace app
