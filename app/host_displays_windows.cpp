#include "app/host_displays.h"
#include "machine/window/window_front_end.h"

namespace app {

const char* const host_displays_text =
    "It shows the plasma in a window. Where no window can be opened it\n"
    "writes its run-time error report and ends with exit status 5.\n";

int start_up_on_host_displays(const machine::Program& program) {
  machine::window::WindowFrontEnd window;
  return machine::start_up(window, program);
}

}  // namespace app
