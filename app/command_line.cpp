#include "app/command_line.h"

#include <string_view>

#include "front_ends/printable.h"
#include "front_ends/window/given_window.h"

namespace app {

namespace {

using front_ends::window::WindowTarget;

struct Seen {
  bool fullscreen = false;
  bool window = false;
  bool terminal = false;
  bool root = false;
  bool window_id = false;
  bool root_after_window_id = false;  // of the two, which came last
  bool wallpaper = false;
  bool calm = false;
  bool full_pace = false;
};

// xscreensaver previews a hack in its settings dialog by adding -window-id
// to the hack's command line, --root and all: as every hack does, the last
// of the two names the window.
void keep_the_last_window(Seen& seen) {
  if (seen.root && seen.window_id) {
    (seen.root_after_window_id ? seen.window_id : seen.root) = false;
  }
}

// The pairs that cannot both be meant, in the order they are reported.
std::string contradiction(const Seen& seen) {
  if (seen.calm && seen.full_pace) {
    return "--calm and --full-pace ask for two different paces";
  }
  if (seen.wallpaper && (seen.root || seen.window_id)) {
    return std::string(seen.root ? "--root" : "--window-id") +
           " and --wallpaper ask for a screen saver and a wallpaper at once";
  }
  const bool host_window = seen.root || seen.window_id || seen.wallpaper;
  const char* host_option = seen.root ? "--root" : seen.window_id ? "--window-id" : "--wallpaper";
  if (seen.terminal && (seen.window || host_window)) {
    return std::string(seen.window ? "--window" : host_option) +
           " and --terminal choose two different displays";
  }
  if (seen.fullscreen && seen.terminal) {
    return "--fullscreen is for the window, not the terminal";
  }
  if (seen.fullscreen && host_window) {
    return std::string("--fullscreen is for kestra1's own window; with ") + host_option +
           (seen.wallpaper ? " the picture already fills every monitor"
                           : " the picture already fills the window it is given");
  }
  return {};
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv) {
  CommandLine line;
  Seen seen;
  std::string bad_value;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "--version") {
      line.action = arg == "--help" ? Action::show_help : Action::show_version;
      return line;
    }
    if (!bad_value.empty()) {
      continue;  // still looking for --help or --version
    }
    if (arg == "--fullscreen") {
      seen.fullscreen = true;
    } else if (arg == "--window") {
      seen.window = true;
    } else if (arg == "--terminal") {
      seen.terminal = true;
    } else if (arg == "--root" || arg == "-root") {
      seen.root = true;
      seen.root_after_window_id = true;
    } else if (arg == "--wallpaper") {
      seen.wallpaper = true;
    } else if (arg == "--calm" || arg == "-calm") {
      seen.calm = true;
    } else if (arg == "--full-pace") {
      seen.full_pace = true;
    } else if (arg == "--window-id" || arg == "-window-id" || arg.starts_with("--window-id=")) {
      std::string_view value;
      const std::size_t equals = arg.find('=');
      if (equals != std::string_view::npos) {
        value = arg.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        bad_value = "--window-id needs the id of the window to draw in, such as 0x3a00007";
        continue;
      }
      if (!front_ends::window::parse_window_id(value, &line.window.window_id)) {
        bad_value = "--window-id " + front_ends::printable(value) +
                    ": not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)";
        continue;
      }
      seen.window_id = true;
      seen.root_after_window_id = false;
    }
    // Anything else is not the program's: left alone.
  }
  keep_the_last_window(seen);
  std::string refusal = !bad_value.empty() ? bad_value : contradiction(seen);
  if (!refusal.empty()) {
    line.action = Action::refuse;
    line.refusal = std::move(refusal);
    return line;
  }
  line.window.start_fullscreen = seen.fullscreen;
  line.pace = seen.calm ? PaceAsked::calm : seen.full_pace ? PaceAsked::full : PaceAsked::unsaid;
  if (seen.root) {
    line.window.target = WindowTarget::root_window;
  } else if (seen.window_id) {
    line.window.target = WindowTarget::given_window;
  } else if (seen.wallpaper) {
    line.window.target = WindowTarget::wallpaper;
  }
  if (seen.terminal) {
    line.display = DisplayChoice::terminal_only;
  } else if (seen.window || seen.root || seen.window_id || seen.wallpaper) {
    line.display = DisplayChoice::window_only;
  }
  return line;
}

}  // namespace app
