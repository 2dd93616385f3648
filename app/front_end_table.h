// The front-ends kestra1 shows the plasma on, in one ordered table: the
// chooser tries, in this order, every entry that may serve the command line
// here, and the first that opens shows the run. When none can, the mode set
// fails with the program's own report. --help's list is made from it; the
// manual's list, the bash completion and the README's table are checked
// against it by tests/app/front_end_table_test.cpp.
//
// One table per kind of host: front_end_table_posix.cpp (the compositor's
// layers, a window, the terminal), front_end_table_windows.cpp (a window).
//
// To add a front-end:
//   1. its folder under front_ends/ with its library (see front_ends/README.md:
//      it implements machine::FrontEnd, includes no other front-end, and says
//      why it cannot serve through failure() rather than printing it), and
//      its add_subdirectory in front_ends/CMakeLists.txt;
//   2. its entry here, in the table of each host it is built for, where it
//      comes in the order, and its library linked to kestra1 in
//      app/CMakeLists.txt;
//   3. if it has an option of its own, the option read in command_line.cpp;
//   4. its item in the manual's DISPLAY list (packaging/kestra1.1.in), its
//      option in packaging/completion/kestra1.bash and its row in the
//      README's table of displays, in the table's order: the test says
//      which is missing.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "machine/front_end.h"
#include "machine/system.h"

namespace app {

struct FrontEndEntry {
  // Its name in the README's table and the tests.
  std::string_view name;
  // The option that asks for it alone, or empty.
  std::string_view option;
  // --help's item for it: what it is and when it serves, each line ending in
  // '\n', wrapped to fit --help's column.
  std::string_view help_item;
  // How the manual's item for it begins.
  std::string_view manual_lead;
  // Empty when it may be tried for this command line on this host; else
  // why it is not, in one line.
  std::string (*why_not)(const CommandLine& line);
  // It, made for this command line, at the pace in line.window.pace.
  std::unique_ptr<machine::FrontEnd> (*make)(const CommandLine& line);
  // For one that --output chooses outputs of: the names of the outputs it
  // would show on now, none where it cannot tell (null for one without
  // outputs), and what they are, for a message ("the compositor's outputs").
  std::optional<std::vector<std::string>> (*output_names)() = nullptr;
  std::string_view outputs_are;
};

// What --output's names come to against the outputs there are now: a
// refusal (none of them is there), or a note for those that are not (they
// get the picture when they come); both empty when all are there.
struct OutputCheck {
  std::string refusal;
  std::string note;
};
OutputCheck check_output_names(const std::vector<std::string>& asked,
                               const std::vector<std::string>& there, std::string_view outputs_are);

// This host's table, in the order the chooser tries it.
std::span<const FrontEndEntry> front_end_table();

// --help's list of the displays, numbered in the table's order.
std::string front_end_list_text();

// When none of the table served this command line and no front-end said
// why: what was missing and what would serve, in one line; else empty.
std::string why_nothing_showed(const CommandLine& line);

// Why this host refuses the command line before any front-end is tried,
// in one line, or empty: --wallpaper on Plasma's Wayland desktop, which
// draws its wallpaper itself (front_end_table_posix.cpp).
std::string refusal_on_this_host(const CommandLine& line);

// start_up on the first entry that may serve and opens, at the pace
// choose_pace gives for the command line; the exit code.
// What the front-ends tried had to say of their failures is printed once
// the run is over, each line with the program's name.
int start_up_on_front_ends(const machine::Program& program, const CommandLine& line);

}  // namespace app
