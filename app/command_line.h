// What kestra1's command line asks for, read before any display is opened.
//
// --help and --version are answered whatever else is there. The options
// that choose the display are checked against each other and their values
// checked; a command line that contradicts itself is refused with a
// one-line reason. Any other argument is left alone, as the program takes
// none of its own.
#pragma once

#include <string>

#include "app/pace_choice.h"
#include "front_ends/window/window_front_end.h"

namespace app {

enum class Action { run, show_help, show_version, refuse };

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
