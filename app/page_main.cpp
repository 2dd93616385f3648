// kestra1 in a web page: the program on the page front-end. Each
// <kestra1-plasma> element (kestra1-plasma.js) makes an instance of this
// module; main runs the program, whose frame loop sleeps between the
// browser's animation frames.
#include "animation/animation.h"
#include "front_ends/page/page.h"
#include "host/host_process.h"
#include "machine/system.h"

int main() {
  static front_ends::page::Page page;
  host::ProcessConsole console;
  const int exit_code = machine::start_up(
      page, machine::Program{animation::clear_program_variables, animation::run_animation},
      console);
  front_ends::page::Page::program_ended(exit_code);
  return exit_code;
}
