#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/front_end_table.h"
#include "front_ends/layer_shell/layer_shell_front_end.h"
#include "front_ends/terminal/terminal_front_end.h"
#include "front_ends/window/window_front_end.h"

namespace app {
namespace {

using front_ends::window::WindowTarget;

bool is_set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

bool saver_or_wallpaper(const CommandLine& line) {
  return line.window.target == WindowTarget::root_window ||
         line.window.target == WindowTarget::wallpaper;
}

// A screen saver or a wallpaper goes to the Wayland compositor's layers
// where there is one, unless xscreensaver names the X window to draw in: an
// X display beside it is the compositor's own X server, whose root window
// nobody sees.
std::string why_not_layers(const CommandLine& line) {
  if (!saver_or_wallpaper(line)) {
    return "only a screen saver (--root) or a wallpaper (--wallpaper) is drawn in them";
  }
  if (!is_set("WAYLAND_DISPLAY")) {
    return "there is no Wayland compositor (WAYLAND_DISPLAY is not set)";
  }
  if (is_set("XSCREENSAVER_WINDOW")) {
    return "xscreensaver names the X window to draw in (XSCREENSAVER_WINDOW)";
  }
  return {};
}

bool in_compositor_layers(const CommandLine& line) {
  return why_not_layers(line).empty();
}

std::string why_not_window(const CommandLine& line) {
  // A compositor without layers may still keep an X window of the
  // desktop's type, on its own X server, below the others.
  if (in_compositor_layers(line) &&
      !(line.window.target == WindowTarget::wallpaper && is_set("DISPLAY"))) {
    return "the compositor's layers show it";
  }
  if (line.display == DisplayChoice::terminal_only) {
    return "--terminal asks for the terminal only";
  }
  return {};
}

std::string why_not_terminal(const CommandLine& line) {
  if (in_compositor_layers(line)) {
    return "the compositor's layers show it";
  }
  if (line.display == DisplayChoice::window_only) {
    return "--window asks for a window only";
  }
  return {};
}

const FrontEndEntry table[] = {
    {"layers", "",
     "the compositor's layers, for --root or --wallpaper on a Wayland\n"
     "desktop (WAYLAND_DISPLAY set, XSCREENSAVER_WINDOW not), over or\n"
     "under every window on every output;\n",
     "In the compositor's layers", why_not_layers,
     [](const CommandLine& line) -> std::unique_ptr<machine::FrontEnd> {
       return std::make_unique<front_ends::layer_shell::LayerShellFrontEnd>(
           line.window.target == WindowTarget::wallpaper ? front_ends::layer_shell::Layer::bottom
                                                         : front_ends::layer_shell::Layer::overlay,
           line.window.pace,
           front_ends::layer_shell::OutputChoice{line.window.outputs, line.window.placement});
     },
     front_ends::layer_shell::output_names, "the compositor's outputs"},
    {"window", "--window",
     "a window, when there is a desktop to open one on (DISPLAY or\n"
     "WAYLAND_DISPLAY);\n",
     "A window on the desktop", why_not_window,
     [](const CommandLine& line) -> std::unique_ptr<machine::FrontEnd> {
       return std::make_unique<front_ends::window::WindowFrontEnd>(line.window);
     },
     front_ends::window::monitor_names, "the X display's monitors"},
    {"terminal", "--terminal",
     "the terminal, when standard output is a terminal that can show\n"
     "colour (TERM set and not \"dumb\");\n",
     "The terminal", why_not_terminal,
     [](const CommandLine& line) -> std::unique_ptr<machine::FrontEnd> {
       auto terminal = std::make_unique<front_ends::terminal::TerminalFrontEnd>(line.window.pace);
       terminal->set_named(line.display == DisplayChoice::terminal_only);
       return terminal;
     },
     nullptr, ""},
};

}  // namespace

std::string refusal_on_this_host(const CommandLine& line) {
  if (line.window.target == WindowTarget::wallpaper && in_compositor_layers(line) &&
      front_ends::layer_shell::compositor_has_plasma_shell()) {
    return "Plasma draws the desktop's wallpaper itself: choose kestra1 in its wallpaper "
           "settings (Configure Desktop and Wallpaper) instead of --wallpaper";
  }
  return {};
}

std::span<const FrontEndEntry> front_end_table() {
  return table;
}

// A window that was looked for on an advertised desktop, a terminal that was
// named and a screen saver's or a wallpaper's window each say why they
// could not show; only a window missing its desktop, and a terminal that
// was only the next thing to try, say nothing.
std::string why_nothing_showed(const CommandLine& line) {
  if (line.window.target != WindowTarget::own_window || is_set("DISPLAY") ||
      is_set("WAYLAND_DISPLAY")) {
    return {};
  }
  constexpr const char* no_desktop = "neither DISPLAY nor WAYLAND_DISPLAY is set";
  if (line.display == DisplayChoice::window_only) {
    return std::string("--window needs a desktop, and ") + no_desktop + "; run it on one";
  }
  if (line.display != DisplayChoice::automatic) {
    return {};
  }
  const char* term = std::getenv("TERM");
  std::string no_terminal;
  if (::isatty(STDOUT_FILENO) != 1) {
    no_terminal = "standard output is not a terminal";
  } else if (term == nullptr || term[0] == '\0') {
    no_terminal = "TERM is not set";
  } else {
    no_terminal = std::string("TERM is \"") + term + "\", which shows no colour";
  }
  return std::string("nothing to show the plasma on: ") + no_desktop + ", and " + no_terminal +
         "; run it on a desktop or in a colour terminal, or write it to files with "
         "kestra1-capture";
}

}  // namespace app
