// kestra1.scr: the plasma as a Windows screen saver.
//
// Windows runs it with /s when the saver starts, fullscreen until the user
// comes back (a key, a click, the pointer moved); with /p and the settings
// dialog's preview window, to be drawn in until the dialog closes; and
// with /c, or nothing from Explorer, for its settings: the calm pace or
// its own. It never holds the screen saver's timer off.
#include <windows.h>

#include <cstdint>
#include <string>

#include "animation/animation.h"
#include "app/failure_lines.h"
#include "app/pace_choice.h"
#include "app/screen_saver_command_line.h"
#include "front_ends/window/window_front_end.h"
#include "host/host_process.h"
#include "host/reduced_motion.h"
#include "machine/system.h"

namespace {

// Where a Windows program keeps the user's settings: the user's own part
// of the registry.
constexpr const wchar_t* settings_key = L"Software\\kestra1";
constexpr const wchar_t* calm_value = L"Calm";

// The user's choice, or unsaid where there is none yet: the desktop's own
// setting for animations then decides.
app::PaceAsked saved_pace() {
  DWORD calm = 0;
  DWORD size = sizeof(calm);
  if (::RegGetValueW(HKEY_CURRENT_USER, settings_key, calm_value, RRF_RT_REG_DWORD, nullptr, &calm,
                     &size) != ERROR_SUCCESS) {
    return app::PaceAsked::unsaid;
  }
  return calm != 0 ? app::PaceAsked::calm : app::PaceAsked::full;
}

bool save_pace(bool calm) {
  const DWORD value = calm ? 1 : 0;
  return ::RegSetKeyValueW(HKEY_CURRENT_USER, settings_key, calm_value, REG_DWORD, &value,
                           sizeof(value)) == ERROR_SUCCESS;
}

// The settings: Yes for calm, No for the program's own pace, Cancel to
// leave them as they are.
void show_settings(std::uintptr_t owner) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a window handle is a number
  const auto owner_window = reinterpret_cast<HWND>(owner);
  const bool calm_now =
      app::choose_pace(saved_pace(), host::reduced_motion_setting, nullptr) == machine::Pace::calm;
  const std::wstring text =
      std::wstring(
          L"kestra1 shows a flowing 256-colour plasma, as a DOS program once drew it "
          L"on a VGA adapter.\n\n"
          L"At its own pace its colours flash, fast enough to trouble some viewers "
          L"(light-sensitive epilepsy). Calm shows the same frames at half the pace.\n\n"
          L"Show it calm? (Now: ") +
      (calm_now ? L"calm" : L"its own pace") + L".)";
  const HWND parent = ::IsWindow(owner_window) != FALSE ? owner_window : nullptr;
  const int answer = ::MessageBoxW(
      parent, text.c_str(), L"kestra1",
      MB_YESNOCANCEL | MB_ICONINFORMATION | (calm_now ? MB_DEFBUTTON1 : MB_DEFBUTTON2));
  if ((answer == IDYES || answer == IDNO) && !save_pace(answer == IDYES)) {
    ::MessageBoxW(parent, L"kestra1: the setting could not be saved in the registry.", L"kestra1",
                  MB_OK | MB_ICONERROR);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const app::SaverCommandLine line = app::read_saver_command_line(argc, argv);
  front_ends::window::WindowSettings settings;
  switch (line.action) {
    case app::SaverAction::configure:
      show_settings(line.window);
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
  // A program of the Windows subsystem has no standard error to say it on.
  settings.pace = app::choose_pace(saved_pace(), host::reduced_motion_setting, nullptr);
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
