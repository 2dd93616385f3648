#include "app/host_displays.h"

#include <cstdio>
#include <vector>

#include "front_ends/front_end_chooser.h"
#include "front_ends/window/window_front_end.h"

namespace app {

const char* const host_displays_text =
    "It shows the plasma in a window. Where no window can be opened it\n"
    "writes its run-time error report and ends with exit status 5.\n";

namespace {

// Tried in place of a terminal display, which this host has none of: says
// why --terminal shows nothing before the program writes its report.
class NoTerminalHere final : public machine::FrontEnd {
 public:
  bool open_display() override {
    if (!said_) {
      said_ = true;
      std::fputs(
          "kestra1: --terminal: this build for Windows has no terminal display; it shows the "
          "plasma in a window (leave out --terminal)\n",
          stderr);
    }
    return false;
  }
  bool refresh(const machine::FrameView& /*view*/,
               machine::KeyboardController& /*keyboard*/) override {
    return false;
  }
  void close_display() override {}

 private:
  bool said_ = false;
};

}  // namespace

int start_up_on_host_displays(const machine::Program& program, const CommandLine& line) {
  front_ends::window::WindowFrontEnd window(line.window);
  NoTerminalHere no_terminal;
  std::vector<machine::FrontEnd*> candidates{&window};
  if (line.display == DisplayChoice::terminal_only) {
    candidates = {&no_terminal};
  }
  front_ends::FrontEndChooser chosen(std::move(candidates));
  return machine::start_up(chosen, program);
}

}  // namespace app
