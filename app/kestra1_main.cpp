// kestra1: the plasma itself, shown on this host's display.
//
// Like the program it re-creates, it takes no arguments and has no settings:
// whatever is on the command line is left alone. Only --help and --version,
// which a user of today's systems expects every program to answer, are
// answered, before any display is touched.
#include <cstdio>
#include <string_view>

#include "animation/animation.h"
#include "machine/front_end_chooser.h"
#include "machine/system.h"
#include "machine/terminal/terminal_front_end.h"
#include "machine/window/window_front_end.h"

namespace {

constexpr const char* usage_text =
    "Usage: kestra1 [--help | --version]\n"
    "Shows a flowing 256-colour plasma: a program for a DOS PC with a VGA\n"
    "adapter, run on an emulation of that PC.\n"
    "\n"
    "Hold Esc to end it. Alt+Enter or F11 switches the window to fullscreen\n"
    "and back.\n"
    "\n"
    "It shows the plasma on the first display it can use:\n"
    "  1. a window, when there is a desktop to open one on (DISPLAY or\n"
    "     WAYLAND_DISPLAY);\n"
    "  2. else the terminal, when standard output is a terminal that can show\n"
    "     colour (TERM set and not \"dumb\");\n"
    "  3. else neither: it writes its run-time error report and ends with\n"
    "     exit status 5.\n"
    "\n"
    "  --help     show this and exit\n"
    "  --version  show the version and exit\n"
    "Any other argument is ignored, as the program takes none.\n";

// The one place that decides how this host shows the adapter, once, when
// the program sets mode 13h: a window where there is a desktop to show it
// on, else the terminal the program was started from when it can show
// colour. When neither can, the mode set fails with the program's own
// report.
struct HostDisplays {
  machine::window::WindowFrontEnd window;
  machine::terminal::TerminalFrontEnd terminal;
  machine::FrontEndChooser chosen{&window, &terminal};
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(usage_text, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kestra1 %s\n", KESTRA1_VERSION);
      return 0;
    }
  }
  HostDisplays displays;
  return machine::start_up(displays.chosen, machine::Program{animation::clear_program_variables,
                                                             animation::run_animation});
}
