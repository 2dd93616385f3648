// kestra1: the plasma itself, shown on this host's display.
//
// Like the program it re-creates, it takes no arguments and has no settings:
// whatever is on the command line is left alone.
#include <memory>

#include "animation/animation.h"
#include "machine/system.h"
#include "machine/window/window_front_end.h"

namespace {

// The one place that decides how this host shows the adapter; other
// front-ends go in front of the window here. When the one chosen cannot show
// mode 13h, its open_display says so and the mode set fails with the
// program's own report.
std::unique_ptr<machine::FrontEnd> choose_front_end() {
  return std::make_unique<machine::WindowFrontEnd>();
}

}  // namespace

int main() {
  const std::unique_ptr<machine::FrontEnd> front_end = choose_front_end();
  return machine::start_up(
      *front_end, machine::Program{animation::clear_program_variables, animation::run_animation});
}
