// kestra1: the plasma itself, shown on this host's display.
//
// Like the program it re-creates, it takes no arguments and has no settings:
// whatever is on the command line is left alone. Only --help and --version,
// which a user of today's systems expects every program to answer, are
// answered, before any display is touched.
#include <cstdio>
#include <string_view>

#include "animation/animation.h"
#include "app/host_displays.h"

namespace {

constexpr const char* usage_head =
    "Usage: kestra1 [--help | --version]\n"
    "Shows a flowing 256-colour plasma: a program for a DOS PC with a VGA\n"
    "adapter, run on an emulation of that PC.\n"
    "\n"
    "Hold Esc to end it. Alt+Enter or F11 switches the window to fullscreen\n"
    "and back.\n"
    "\n";

constexpr const char* usage_options =
    "\n"
    "  --help     show this and exit\n"
    "  --version  show the version and exit\n"
    "Any other argument is ignored, as the program takes none.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(usage_head, stdout);
      std::fputs(app::host_displays_text, stdout);
      std::fputs(usage_options, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kestra1 %s\n", KESTRA1_VERSION);
      return 0;
    }
  }
  return app::start_up_on_host_displays(
      machine::Program{animation::clear_program_variables, animation::run_animation});
}
