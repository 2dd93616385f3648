#include "app/host_displays.h"

#include <vector>

#include "machine/front_end_chooser.h"
#include "machine/terminal/terminal_front_end.h"
#include "machine/window/window_front_end.h"

namespace app {

const char* const host_displays_text =
    "It shows the plasma on the first display it can use:\n"
    "  1. a window, when there is a desktop to open one on (DISPLAY or\n"
    "     WAYLAND_DISPLAY);\n"
    "  2. else the terminal, when standard output is a terminal that can show\n"
    "     colour (TERM set and not \"dumb\");\n"
    "  3. else neither: it writes its run-time error report and ends with\n"
    "     exit status 5.\n";

int start_up_on_host_displays(const machine::Program& program, const CommandLine& line) {
  machine::window::WindowFrontEnd window(line.window);
  machine::terminal::TerminalFrontEnd terminal;
  std::vector<machine::FrontEnd*> candidates{&window, &terminal};
  if (line.display == DisplayChoice::window_only) {
    candidates = {&window};
  } else if (line.display == DisplayChoice::terminal_only) {
    candidates = {&terminal};
  }
  machine::FrontEndChooser chosen(std::move(candidates));
  return machine::start_up(chosen, program);
}

}  // namespace app
