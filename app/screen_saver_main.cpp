// kestra1.scr: the plasma as a Windows screen saver.
//
// Windows runs it with /s when the saver starts, fullscreen until the user
// comes back (a key, a click, the pointer moved); with /p and the settings
// dialog's preview window, to be drawn in until the dialog closes; and
// with /c, or nothing from Explorer, for its settings, of which it has
// none. It never holds the screen saver's timer off.
#include <windows.h>

#include "animation/animation.h"
#include "app/failure_lines.h"
#include "app/screen_saver_command_line.h"
#include "front_ends/window/window_front_end.h"
#include "host/host_process.h"
#include "machine/system.h"

namespace {

void show_about_box(std::uintptr_t owner) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a window handle is a number
  const auto owner_window = reinterpret_cast<HWND>(owner);
  ::MessageBoxW(::IsWindow(owner_window) != FALSE ? owner_window : nullptr,
                L"kestra1 shows a flowing 256-colour plasma, as a DOS program once drew it "
                L"on a VGA adapter.\n\nIt has no settings.",
                L"kestra1", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int main(int argc, char** argv) {
  const app::SaverCommandLine line = app::read_saver_command_line(argc, argv);
  front_ends::window::WindowSettings settings;
  switch (line.action) {
    case app::SaverAction::configure:
      show_about_box(line.window);
      return 0;
    case app::SaverAction::nothing:
      return 0;
    case app::SaverAction::run:
      settings.start_fullscreen = true;
      settings.ends_on_input = true;
      break;
    case app::SaverAction::preview:
      settings.target = front_ends::window::WindowTarget::given_window;
      settings.window_id = static_cast<unsigned long>(line.window);
      break;
  }
  front_ends::window::WindowFrontEnd window(settings);
  host::ProcessConsole console;
  const int status = machine::start_up(
      window, machine::Program{animation::clear_program_variables, animation::run_animation},
      console);
  if (const std::string why = window.failure(); !why.empty()) {
    app::say_failures({why});
  }
  return status;
}
