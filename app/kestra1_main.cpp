// kestra1: the plasma itself, shown on this host's display.
//
// The program it re-creates takes no arguments. What a desktop user expects
// of a program of today is answered here, before any display is touched:
// --help and --version, the choice of display, a fullscreen start, and the
// screen saver's way of naming the window to draw in.
#include <cstdio>
#include <vector>

#include "animation/animation.h"
#include "app/command_line.h"
#include "machine/front_end_chooser.h"
#include "machine/system.h"
#include "machine/terminal/terminal_front_end.h"
#include "machine/window/window_front_end.h"

namespace {

constexpr int refused_status = 2;

constexpr const char* usage_text =
    "Usage: kestra1 [--fullscreen] [--window | --terminal]\n"
    "       kestra1 --root | --window-id ID\n"
    "       kestra1 --help | --version\n"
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
    "  --fullscreen     start the window fullscreen\n"
    "  --window         show it in a window only\n"
    "  --terminal       show it in the terminal only\n"
    "  --root           as a screen saver: draw on the root window, or in the\n"
    "                   window XSCREENSAVER_WINDOW names; keys are not read,\n"
    "                   SIGTERM ends it\n"
    "  --window-id ID   as a screen saver: draw in the X window ID (0x... or\n"
    "                   decimal), likewise\n"
    "  --help           show this and exit\n"
    "  --version        show the version and exit\n"
    "When the display chosen cannot be shown, the run-time error report is\n"
    "written as when there is none. A command line that contradicts itself\n"
    "or names no window is refused with exit status 2. Any other argument\n"
    "is ignored.\n";

// The one place that decides how this host shows the adapter, once, when
// the program sets mode 13h: by default a window where there is a desktop
// to show it on, else the terminal the program was started from when it
// can show colour; or the one display the command line chose. When none
// can, the mode set fails with the program's own report.
struct HostDisplays {
  explicit HostDisplays(const app::CommandLine& line)
      : window(line.window), chosen(candidates(line.display)) {}

  std::vector<machine::FrontEnd*> candidates(app::DisplayChoice choice) {
    switch (choice) {
      case app::DisplayChoice::window_only:
        return {&window};
      case app::DisplayChoice::terminal_only:
        return {&terminal};
      case app::DisplayChoice::automatic:
        break;
    }
    return {&window, &terminal};
  }

  machine::window::WindowFrontEnd window;
  machine::terminal::TerminalFrontEnd terminal;
  machine::FrontEndChooser chosen;
};

}  // namespace

int main(int argc, char** argv) {
  const app::CommandLine line = app::read_command_line(argc, argv);
  switch (line.action) {
    case app::Action::show_help:
      std::fputs(usage_text, stdout);
      return 0;
    case app::Action::show_version:
      std::printf("kestra1 %s\n", KESTRA1_VERSION);
      return 0;
    case app::Action::refuse:
      std::fprintf(stderr, "kestra1: %s\n", line.refusal.c_str());
      return refused_status;
    case app::Action::run:
      break;
  }
  HostDisplays displays(line);
  return machine::start_up(displays.chosen, machine::Program{animation::clear_program_variables,
                                                             animation::run_animation});
}
