// What Windows asks of a screen saver, by the arguments it starts the .scr
// with: /s to run it, /p HWND to show it in the settings dialog's preview,
// /c (or nothing, as from Explorer) for its settings, /a for a password
// (which savers since Windows 95's no longer set). The letter may be either
// case, after / or -, and a window's handle may follow after a colon or a
// space.
#pragma once

#include <cstdint>

namespace app {

enum class SaverAction { run, preview, configure, nothing };

struct SaverCommandLine {
  SaverAction action = SaverAction::configure;
  std::uintptr_t window = 0;  // the preview's window, or the settings dialog's owner
};

SaverCommandLine read_saver_command_line(int argc, const char* const* argv);

}  // namespace app
