// What kestra1's command line asks for, read before any display is opened.
//
// --help (or -h) and --version are answered whatever else is there. The
// options that choose the display are checked against each other and their
// values checked; a command line that contradicts itself is refused with a
// one-line reason. The options xscreensaver gives every hack are taken too,
// so that a hack's command line works; any other argument is refused,
// naming the option nearest to it.
#pragma once

#include <string>

#include "app/pace_choice.h"
#include "front_ends/window/window_front_end.h"

namespace app {

enum class Action { run, show_help, show_version, refuse };

// The exit status of a command line refused, a usage error.
inline constexpr int refused_status = 2;

// Which displays the run may use, in the order they are tried.
enum class DisplayChoice { automatic, window_only, terminal_only };

struct CommandLine {
  Action action = Action::run;
  DisplayChoice display = DisplayChoice::automatic;
  front_ends::window::WindowSettings window;
  PaceAsked pace = PaceAsked::unsaid;  // --calm or --full-pace
  std::string refusal;                 // for Action::refuse: why, in one line
};

CommandLine read_command_line(int argc, const char* const* argv);

}  // namespace app
