// kestra1: the plasma itself, shown on this host's display.
//
// Like the program it re-creates, it takes no arguments and has no settings:
// whatever is on the command line is left alone.
#include "animation/animation.h"
#include "machine/front_end_chooser.h"
#include "machine/system.h"
#include "machine/terminal/terminal_front_end.h"
#include "machine/window/window_front_end.h"

namespace {

// The one place that decides how this host shows the adapter, once, when
// the program sets mode 13h: a window where there is a desktop to show it
// on, else the terminal the program was started from when it can show
// colour. When neither can, the mode set fails with the program's own
// report.
struct HostDisplays {
  machine::WindowFrontEnd window;
  machine::terminal::TerminalFrontEnd terminal;
  machine::FrontEndChooser chosen{&window, &terminal};
};

}  // namespace

int main() {
  HostDisplays displays;
  return machine::start_up(displays.chosen, machine::Program{animation::clear_program_variables,
                                                             animation::run_animation});
}
