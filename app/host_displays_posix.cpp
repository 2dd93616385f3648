#include "app/host_displays.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "front_ends/front_end_chooser.h"
#include "front_ends/layer_shell/layer_shell_front_end.h"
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
    "     exit status 5.\n";

namespace {

using front_ends::window::WindowTarget;

// As for an option that does not fit: --wallpaper is the wrong way here.
constexpr int plasma_desktop_status = 2;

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

}  // namespace

int start_up_on_host_displays(const machine::Program& program, const CommandLine& line) {
  if (line.window.target == WindowTarget::wallpaper && in_compositor_layers(line.window) &&
      front_ends::layer_shell::compositor_has_plasma_shell()) {
    std::fputs(
        "kestra1: Plasma draws the desktop's wallpaper itself: choose kestra1 in its wallpaper "
        "settings (Configure Desktop and Wallpaper) instead of --wallpaper\n",
        stderr);
    return plasma_desktop_status;
  }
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
  front_ends::FrontEndChooser chosen(std::move(candidates));
  return machine::start_up(chosen, program);
}

}  // namespace app
