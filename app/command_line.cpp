#include "app/command_line.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "front_ends/printable.h"
#include "front_ends/window/given_window.h"

namespace app {

namespace {

using front_ends::window::WindowTarget;

// Every option of the program's own, as --help lists them: the one list a
// mistyped option is matched against, so each option added here is
// suggested as soon as it is taken.
constexpr std::string_view own_options[] = {
    "--fullscreen", "--window", "--terminal", "--root", "--window-id", "--wallpaper", "--output",
    "--fit",        "--fill",   "--integer",  "--calm", "--full-pace", "--help",      "--version",
};

// What xscreensaver gives every hack it runs (its hacks' manual pages list
// them as their common options), so a command line written for a hack
// works here: -root and -window-id are this program's --root and
// --window-id; the rest ask for what this program does anyway or cannot
// do, and are taken and left alone. Each with whether a value follows.
struct HostOption {
  std::string_view name;
  bool takes_value;
};
constexpr HostOption screen_saver_host_options[] = {
    {"-window", false}, {"-mono", false},    {"-install", false},  {"-noinstall", false},
    {"-fps", false},    {"-no-fps", false},  {"-pair", false},     {"-visual", true},
    {"-display", true}, {"--mono", false},   {"--install", false}, {"--fps", false},
    {"--visual", true}, {"--display", true},
};

// Optimal string alignment distance: insertions, deletions, changes and
// swaps of two neighbours, the slips of a hand on a keyboard.
std::size_t typing_distance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) {
    d[i][0] = i;
  }
  for (std::size_t j = 0; j <= b.size(); ++j) {
    d[0][j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The refusal of an argument that is no option of the program's, naming
// the option nearest to it when one is near enough to have been meant.
std::string unknown_argument(std::string_view arg) {
  const std::string_view name = arg.substr(0, arg.find('='));
  // Compared with its dashes as the user typed them, and as two.
  std::string dashed(name.substr(name.find_first_not_of('-') == std::string_view::npos
                                     ? name.size()
                                     : name.find_first_not_of('-')));
  dashed.insert(0, "--");
  std::string_view nearest;
  std::size_t best = 0;
  for (const std::string_view option : own_options) {
    const std::size_t distance =
        std::min(typing_distance(name, option), typing_distance(dashed, option));
    if (nearest.empty() || distance < best) {
      nearest = option;
      best = distance;
    }
  }
  std::string why = arg.starts_with('-')
                        ? "unknown option '" + front_ends::printable(arg) + "'"
                        : "it takes options only, not '" + front_ends::printable(arg) + "'";
  // Near: a slip or two, and fewer than half of what was typed.
  if (best <= 2 && best * 2 < dashed.size() - 2) {
    why += ": did you mean " + std::string(nearest) + "?";
  } else {
    why += " (see --help)";
  }
  return why;
}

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
  bool output = false;
  bool root_asked = false;  // --root, kept when a later --window-id wins
  // The placements asked for, in the order given, for the contradiction.
  std::vector<std::string_view> placements;
};

// Each name of a comma-separated list, once, in the order given; empty when
// all are good, else why not.
std::string add_output_names(std::string_view value, std::vector<std::string>* names) {
  std::string_view list = value;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name.empty()) {
      return "--output " + front_ends::printable(value) +
             ": an empty name; the outputs are named with commas between them, "
             "such as DP-1,HDMI-A-1";
    }
    if (std::find(names->begin(), names->end(), name) == names->end()) {
      names->emplace_back(name);
    }
    if (comma == std::string_view::npos) {
      return {};
    }
    list.remove_prefix(comma + 1);
  }
}

// xscreensaver previews a hack in its settings dialog by adding -window-id
// to the hack's command line, --root and all: as every hack does, the last
// of the two names the window.
void keep_the_last_window(Seen& seen) {
  // The flag cleared is the one that came first: --root --window-id 0x3a00007 keeps the id, the
  // reverse order keeps the root window.
  if (seen.root && seen.window_id) {
    (seen.root_after_window_id ? seen.window_id : seen.root) = false;
  }
}

// The pairs that cannot both be meant, in the order they are reported.
std::string contradiction(const Seen& seen) {
  if (seen.calm && seen.full_pace) {
    return "--calm and --full-pace ask for two different paces";
  }
  for (const std::string_view other : seen.placements) {
    if (other != seen.placements.front()) {
      return std::string(seen.placements.front()) + " and " + std::string(other) +
             " ask for two different ways to place the picture";
    }
  }
  // Before the last of --root and --window-id is kept: xscreensaver's
  // preview adds -window-id to a command line with --root and all.
  if (!seen.root_asked && !seen.wallpaper) {
    const char* whose = seen.window_id  ? "; --window-id names one window"
                        : seen.terminal ? "; the terminal shows the picture whole"
                                        : "; the window shows the picture whole";
    if (seen.output) {
      return std::string(
                 "--output chooses among the outputs of a screen saver (--root) or a "
                 "wallpaper (--wallpaper)") +
             whose;
    }
    if (!seen.placements.empty()) {
      return std::string(seen.placements.front()) +
             " places the picture on the outputs of a screen saver (--root) or a wallpaper "
             "(--wallpaper)" +
             whose;
    }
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
  int i = 1;
  // An option's value, given as `--name=value` or as the next argument; the
  // refusal when there is none.
  const auto value_of = [&](std::string_view arg,
                            const char* missing) -> std::optional<std::string_view> {
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      return arg.substr(equals + 1);
    }
    if (i + 1 < argc) {
      return argv[++i];
    }
    bad_value = missing;
    return std::nullopt;
  };
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      line.action = arg == "--version" ? Action::show_version : Action::show_help;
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
      seen.root_asked = true;
      seen.root_after_window_id = true;
    } else if (arg == "--wallpaper") {
      seen.wallpaper = true;
    } else if (arg == "--calm" || arg == "-calm") {
      seen.calm = true;
    } else if (arg == "--full-pace") {
      seen.full_pace = true;
    } else if (arg == "--fit" || arg == "--fill" || arg == "--integer") {
      seen.placements.push_back(arg);
      line.window.placement = arg == "--fill"      ? picture::Placement::fill
                              : arg == "--integer" ? picture::Placement::integer
                                                   : picture::Placement::fit;
    } else if (arg == "--output" || arg.starts_with("--output=")) {
      const auto value =
          value_of(arg, "--output needs the names of outputs or monitors, such as DP-1,HDMI-A-1");
      if (!value) {
        continue;
      }
      bad_value = add_output_names(*value, &line.window.outputs);
      seen.output = true;
    } else if (arg == "--window-id" || arg == "-window-id" || arg.starts_with("--window-id=")) {
      const auto value =
          value_of(arg, "--window-id needs the id of the window to draw in, such as 0x3a00007");
      if (!value) {
        continue;
      }
      if (!front_ends::window::parse_window_id(*value, &line.window.window_id)) {
        bad_value = "--window-id " + front_ends::printable(*value) +
                    ": not a window id (a number, hexadecimal after 0x, from 1 to 0xffffffff)";
        continue;
      }
      seen.window_id = true;
      seen.root_after_window_id = false;
    } else {
      const HostOption* host_option = nullptr;
      for (const HostOption& option : screen_saver_host_options) {
        host_option = option.name == arg ? &option : host_option;
      }
      if (host_option == nullptr) {
        bad_value = unknown_argument(arg);
      } else if (host_option->takes_value) {
        ++i;
      }
    }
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
