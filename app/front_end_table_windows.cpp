/*
 * Offers a window as the one display on Windows: why_not_window keeps it from a command line that
 * asks for the terminal only, which leaves no candidates, and why_nothing_showed then supplies the
 * line printed after the run.
 */
#include "app/front_end_table.h"
#include "front_ends/window/window_front_end.h"

namespace app {
namespace {

std::string why_not_window(const CommandLine& line) {
  // No terminal display here: --terminal leaves nothing to show it on.
  if (line.display == DisplayChoice::terminal_only) {
    return "--terminal asks for the terminal only, and there is none here";
  }
  return {};
}

// The null output_names makes check_outputs pass over this entry, so --output names go unchecked
// here.
const FrontEndEntry table[] = {
    {"window", "--window", "a window, when one can be opened on the desktop;\n",
     "A window on the desktop", why_not_window,
     [](const CommandLine& line) -> std::unique_ptr<machine::FrontEnd> {
       return std::make_unique<front_ends::window::WindowFrontEnd>(line.window);
     },
     nullptr, ""},
};

}  // namespace

std::string refusal_on_this_host(const CommandLine& /*line*/) {
  return {};
}

std::span<const FrontEndEntry> front_end_table() {
  return table;
}

std::string why_nothing_showed(const CommandLine& line) {
  if (line.display == DisplayChoice::terminal_only) {
    return "--terminal: this build for Windows has no terminal display; it shows the plasma in "
           "a window (leave out --terminal)";
  }
  return {};
}

}  // namespace app
