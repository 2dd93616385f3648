/*
 * Maps the first argument, and a window handle joined to it or following it, to one of the saver's
 * actions. Anything malformed or unknown becomes SaverAction::nothing rather than an error.
 */
#include "app/screen_saver_command_line.h"

#include <charconv>
#include <string_view>

namespace app {

namespace {

// A window handle as Windows writes it: decimal.
bool parse_handle(std::string_view text, std::uintptr_t* handle) {
  std::uintptr_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Zero is refused because a window of 0 stands for none.
  if (text.empty() || error != std::errc{} || stop != end || value == 0) {
    return false;
  }
  *handle = value;
  return true;
}

}  // namespace

SaverCommandLine read_saver_command_line(int argc, const char* const* argv) {
  SaverCommandLine line;
  if (argc < 2) {
    return line;  // opened from Explorer: the settings
  }
  std::string_view option = argv[1];
  if (option.size() < 2 || (option[0] != '/' && option[0] != '-')) {
    line.action = SaverAction::nothing;
    return line;
  }
  const char letter = static_cast<char>(option[1] | 0x20);  // either case
  std::string_view handle;
  // /p:1234 and /p 1234 give the same handle; a longer word such as /print is refused for lacking
  // the colon.
  if (option.size() > 2) {
    if (option[2] != ':') {
      line.action = SaverAction::nothing;
      return line;
    }
    handle = option.substr(3);
  } else if (argc > 2) {
    handle = argv[2];
  }
  switch (letter) {
    case 's':
      line.action = SaverAction::run;
      break;
    case 'p':
      // No preview without the window to show it in.
      line.action =
          parse_handle(handle, &line.window) ? SaverAction::preview : SaverAction::nothing;
      break;
    case 'c':
      line.action = SaverAction::configure;
      // Unlike the preview, the settings can do without a window, so a missing or bad handle
      // leaves 0.
      if (!parse_handle(handle, &line.window)) {
        line.window = 0;
      }
      break;
    default:
      line.action = SaverAction::nothing;
      break;
  }
  return line;
}

}  // namespace app
