#include "app/host_displays.h"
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

int start_up_on_host_displays(const machine::Program& program) {
  machine::window::WindowFrontEnd window;
  machine::terminal::TerminalFrontEnd terminal;
  machine::FrontEndChooser chosen{&window, &terminal};
  return machine::start_up(chosen, program);
}

}  // namespace app
