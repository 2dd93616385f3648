#include "app/host_displays.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "front_ends/front_end_chooser.h"
#include "front_ends/layer_shell/layer_shell_front_end.h"
#include "front_ends/printable.h"
#include "front_ends/terminal/terminal_front_end.h"
#include "front_ends/window/window_front_end.h"

namespace app {

const char* const host_displays_text =
    "It shows the plasma on the first display it can use:\n"
    "  1. a window, when there is a desktop to open one on (DISPLAY or\n"
    "     WAYLAND_DISPLAY);\n"
    "  2. else the terminal, when standard output is a terminal that can show\n"
    "     colour (TERM set and not \"dumb\");\n"
    "  3. else neither: it writes its run-time error report and ends with\n"
    "     exit status 5, standard error saying why in one line.\n";

namespace {

using front_ends::window::WindowTarget;

bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// A screen saver or a wallpaper goes to the Wayland compositor's layers
// where there is one, unless xscreensaver names the X window to draw in: an
// X display beside it is the compositor's own X server, whose root window
// nobody sees.
bool in_compositor_layers(const front_ends::window::WindowSettings& window) {
  const bool saver_or_wallpaper =
      window.target == WindowTarget::root_window || window.target == WindowTarget::wallpaper;
  return saver_or_wallpaper && is_set("WAYLAND_DISPLAY") && !is_set("XSCREENSAVER_WINDOW");
}

// Tried last, when no display of the command line's choice could be
// opened: says in one line why, and what would serve, before the program
// writes its run-time error report, which alone does not tell a user in a
// container or a CI job what was missing. A window that was looked for on
// an advertised desktop has said why already.
class SayWhyNothingShows final : public machine::FrontEnd {
 public:
  explicit SayWhyNothingShows(DisplayChoice choice) : choice_(choice) {}
  bool open_display() override {
    const bool desktop = is_set("DISPLAY") || is_set("WAYLAND_DISPLAY");
    if (said_ || (desktop && choice_ != DisplayChoice::terminal_only)) {
      return false;
    }
    said_ = true;
    const char* term = std::getenv("TERM");
    std::string no_terminal;
    if (::isatty(STDOUT_FILENO) != 1) {
      no_terminal = "standard output is not a terminal";
    } else if (term == nullptr || term[0] == '\0') {
      no_terminal = "TERM is not set";
    } else {
      no_terminal = "TERM is \"" + front_ends::printable(term) + "\", which shows no colour";
    }
    constexpr const char* no_desktop = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    switch (choice_) {
      case DisplayChoice::automatic:
        std::fprintf(stderr,
                     "kestra1: nothing to show the plasma on: %s, and %s; run it on a desktop "
                     "or in a colour terminal, or write it to files with kestra1-capture\n",
                     no_desktop, no_terminal.c_str());
        break;
      case DisplayChoice::window_only:
        std::fprintf(stderr, "kestra1: --window needs a desktop, and %s; run it on one\n",
                     no_desktop);
        break;
      case DisplayChoice::terminal_only:
        std::fprintf(stderr,
                     "kestra1: --terminal needs a colour terminal, and %s; run it in one "
                     "(TERM set and not \"dumb\")\n",
                     no_terminal.c_str());
        break;
    }
    return false;
  }
  bool refresh(const machine::FrameView& /*view*/,
               machine::KeyboardController& /*keyboard*/) override {
    return false;
  }
  void close_display() override {}

 private:
  DisplayChoice choice_;
  bool said_ = false;  // once a run, however often the mode is set
};

}  // namespace

int start_up_on_host_displays(const machine::Program& program, const CommandLine& line) {
  front_ends::window::WindowFrontEnd window(line.window);
  front_ends::terminal::TerminalFrontEnd terminal;
  front_ends::layer_shell::LayerShellFrontEnd layers(
      line.window.target == WindowTarget::wallpaper ? front_ends::layer_shell::Layer::background
                                                    : front_ends::layer_shell::Layer::overlay);
  std::vector<machine::FrontEnd*> candidates{&window, &terminal};
  if (in_compositor_layers(line.window)) {
    candidates = {&layers};
    // A compositor without layers may still keep an X window of the
    // desktop's type, on its own X server, below the others.
    if (line.window.target == WindowTarget::wallpaper && is_set("DISPLAY")) {
      candidates.push_back(&window);
    }
  } else if (line.display == DisplayChoice::window_only) {
    candidates = {&window};
  } else if (line.display == DisplayChoice::terminal_only) {
    candidates = {&terminal};
  }
  // A screen saver's or a wallpaper's window says why it cannot open.
  SayWhyNothingShows say_why(line.display);
  if (line.window.target == WindowTarget::own_window && !in_compositor_layers(line.window)) {
    candidates.push_back(&say_why);
  }
  front_ends::FrontEndChooser chosen(std::move(candidates));
  return machine::start_up(chosen, program);
}

}  // namespace app
