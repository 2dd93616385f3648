// kestra1-terminal: the plasma in the terminal it was started from.
#include "animation/animation.h"
#include "machine/front_end_chooser.h"
#include "machine/system.h"
#include "machine/terminal/terminal_front_end.h"

int main() {
  machine::terminal::TerminalFrontEnd terminal;
  machine::FrontEndChooser display{&terminal};
  return machine::start_up(
      display, machine::Program{animation::clear_program_variables, animation::run_animation});
}
