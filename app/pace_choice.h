// The one place that decides the pace of a run: calm when the user asks for
// it, or when the desktop asks programs for less motion and the user has
// not asked for the full pace; the full pace, the program's own, otherwise.
#pragma once

#include <cstdio>
#include <string>

#include "machine/refresh_clock.h"

namespace app {

// What the command line (or a saver's settings) said of the pace.
enum class PaceAsked { unsaid, calm, full };

// The pace of the run. Only when the desktop's setting made it calm is that
// said, once, on `said_to` (where there is one): the user did not ask for
// it here.
// `desktop_setting` is host::reduced_motion_setting but in tests.
machine::Pace choose_pace(PaceAsked asked, std::string (*desktop_setting)(), std::FILE* said_to);

// The same on this host's desktop, said on standard error.
machine::Pace choose_pace(PaceAsked asked);

}  // namespace app
