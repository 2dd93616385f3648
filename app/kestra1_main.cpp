// kestra1: the plasma itself, shown on this host's display.
//
// The program it re-creates takes no arguments. What a desktop user expects
// of a program of today is answered here, before any display is touched:
// --help and --version, the choice of display, a fullscreen start, and the
// screen saver's way of naming the window to draw in.
#include <cstdio>
#include <string>

#include "animation/animation.h"
#include "app/command_line.h"
#include "app/front_end_table.h"

namespace {

// What the help lists is what this build has: Windows has no terminal
// display, and its screen saver is kestra1.scr, which draws in a window a
// preview names but on no root window or wallpaper.
#ifdef _WIN32
constexpr const char* usage_head =
    "Usage: kestra1 [--fullscreen] [--window]\n"
    "       kestra1 --window-id ID\n"
    "       kestra1 --help | --version\n"
    "Shows a flowing 256-colour plasma: a program for a DOS PC with a VGA\n"
    "adapter, run on an emulation of that PC.\n"
    "\n"
    "Hold Esc to end it. Alt+Enter or F11 switches the window to fullscreen\n"
    "and back.\n"
    "\n";

// Printed after the list that front_end_list_text makes from the table; the leading newline leaves
// a blank line between them. This text is fixed while the list follows the table, so "as it always
// does here" holds only as long as the window is the table's one entry.
constexpr const char* usage_options =
    "\n"
    "  --fullscreen     start the window fullscreen\n"
    "  --window         show it in a window (as it always does here)\n"
    "  --window-id ID   draw in a window of its own inside the window ID, as\n"
    "                   the screen saver kestra1.scr draws its preview\n"
    "  -h, --help       show this and exit\n"
    "  --version        show the version and exit\n"
    "When no window can be shown, the run-time error report is written as\n"
    "when there is none, and standard error says why. A command line that\n"
    "contradicts itself, names no window or has any other argument is\n"
    "refused with exit status 2.\n";
#else
// The list of displays follows this text directly, so it has to end with an empty line. The
// sentences on calm describe choose_pace: --calm gives half the pace, and with no pace asked for,
// a desktop setting for less motion gives the same.
constexpr const char* usage_head =
    "Usage: kestra1 [--fullscreen] [--window | --terminal]\n"
    "       kestra1 --root | --window-id ID | --wallpaper\n"
    "               [--output NAME[,NAME...]] [--fit | --fill | --integer]\n"
    "       kestra1 --help | --version\n"
    "Shows a flowing 256-colour plasma: a program for a DOS PC with a VGA\n"
    "adapter, run on an emulation of that PC.\n"
    "\n"
    "Hold Esc to end it. Alt+Enter or F11 switches the window to fullscreen\n"
    "and back.\n"
    "\n"
    "At its own pace its colours flash, fast enough to trouble some viewers\n"
    "(light-sensitive epilepsy); --calm shows the same frames at half the pace.\n"
    "Where the desktop asks for less motion it starts calm by itself.\n"
    "\n";

// Mode 13h's 320 x 200 pixels in blocks of 5 x 6 make 1600 x 1200, which is 4:3, and n = 2 doubles
// that to 3200 x 2400. Holding each frame for two refreshes turns 70 new frames a second into 35.
// The exit status 2 is written out here, so it has to stay in step with refused_status.
constexpr const char* usage_options =
    "\n"
    "  --fullscreen     start the window fullscreen\n"
    "  --window         show it in a window only\n"
    "  --terminal       show it in the terminal only\n"
    "  --root           as a screen saver: draw on the root window, or in the\n"
    "                   window XSCREENSAVER_WINDOW names; with WAYLAND_DISPLAY\n"
    "                   and no XSCREENSAVER_WINDOW, over every output of the\n"
    "                   compositor (its layer shell); keys are not read,\n"
    "                   SIGTERM ends it\n"
    "  --window-id ID   as a screen saver: draw in the X window ID (0x... or\n"
    "                   decimal), likewise\n"
    "  --wallpaper      as a wallpaper: draw behind the windows, on every\n"
    "                   monitor (on Wayland, the compositor's layer shell);\n"
    "                   keys are not read, SIGTERM ends it\n"
    "  --output NAME[,NAME...]\n"
    "                   with --root or --wallpaper, draw only on these outputs\n"
    "                   (the compositor's output names, as swaymsg -t get_outputs\n"
    "                   gives them, or X11's monitors, as xrandr --listmonitors);\n"
    "                   every output by default\n"
    "  --fit            with --root or --wallpaper, the largest 4:3 on each\n"
    "                   output, black around it (the default)\n"
    "  --fill           likewise, covering each output, the edges cut off\n"
    "  --integer        likewise, every frame pixel a block of 5n x 6n pixels\n"
    "                   (1600 x 1200, 3200 x 2400, ...), black around; as --fit\n"
    "                   under 1600 x 1200\n"
    "  --calm           half the pace: each frame held for two refreshes, 35 new\n"
    "                   frames a second instead of 70\n"
    "  --full-pace      its own pace, even where the desktop asks for less\n"
    "                   motion (GNOME's enable-animations off, KDE's animation\n"
    "                   speed at instant)\n"
    "  -h, --help       show this and exit\n"
    "  --version        show the version and exit\n"
    "When the display chosen cannot be shown, the run-time error report is\n"
    "written as when there is none, and standard error says why. The options\n"
    "xscreensaver gives the hacks it runs are taken too: -root and -window-id\n"
    "as --root and --window-id; -window, -mono, -install, -noinstall, -fps,\n"
    "-no-fps, -pair, -visual VISUAL and -display DISPLAY are left alone. A\n"
    "command line that contradicts itself, names no window or has any other\n"
    "argument is refused with exit status 2.\n";
#endif

}  // namespace

int main(int argc, char** argv) {
  const app::CommandLine line = app::read_command_line(argc, argv);
  // Only Action::run gets past the switch. Help and version return from inside it without asking
  // the host about its displays.
  switch (line.action) {
    case app::Action::show_help:
      std::fputs(usage_head, stdout);
      // The list numbers the table's entries and puts "none" after them: with the three entries of
      // the POSIX table that is item 4, with the one on Windows item 2.
      std::fputs(app::front_end_list_text().c_str(), stdout);
      std::fputs(usage_options, stdout);
      return 0;
    case app::Action::show_version:
      std::printf("kestra1 %s\n", KESTRA1_VERSION);
      return 0;
    case app::Action::refuse:
      // The program's name and the newline are added here, so line.refusal needs neither.
      std::fprintf(stderr, "kestra1: %s\n", line.refusal.c_str());
      return app::refused_status;
    case app::Action::run:
      break;
  }
  // Asked here because start_up_on_front_ends does not ask it; an empty answer lets the run go on.
  // On Windows it is always empty; elsewhere it speaks only for --wallpaper, where the
  // compositor's layers would take it and the Plasma shell is there.
  if (const std::string why = app::refusal_on_this_host(line); !why.empty()) {
    std::fprintf(stderr, "kestra1: %s\n", why.c_str());
    return app::refused_status;
  }
  // The status is what start_up returned, or refused_status when none of the names given to
  // --output is there. The front-ends' failures are printed by then, so nothing is left to say
  // here.
  return app::start_up_on_front_ends(
      machine::Program{animation::clear_program_variables, animation::run_animation}, line);
}
