// The one place that decides how this host shows the adapter, once, when
// the program sets mode 13h: the first of the host's displays that can
// show it, or the one the command line chose. When none can, the mode set
// fails with the program's own report.
// One file per kind of host: host_displays_posix.cpp (a window, else the
// terminal), host_displays_windows.cpp (a window).
#pragma once

#include "app/command_line.h"
#include "machine/system.h"

namespace app {

// The host's displays as --help lists them.
extern const char* const host_displays_text;

// start_up on the host's displays as the command line chose them; the
// exit code.
int start_up_on_host_displays(const machine::Program& program, const CommandLine& line);

}  // namespace app
