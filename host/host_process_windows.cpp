#include <windows.h>

#include "host/host_process.h"

namespace host {

namespace {

// A console handle answers GetConsoleMode; a file, a pipe or NUL (which the
// C library's isatty counts as a character device) does not.
bool is_console(DWORD which) {
  DWORD mode = 0;
  const HANDLE handle = ::GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

bool is_modifier(WORD virtual_key) {
  switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool standard_input_is_console() {
  return is_console(STD_INPUT_HANDLE);
}

bool standard_output_is_console() {
  return is_console(STD_OUTPUT_HANDLE);
}

// Straight to the handle: the C library's text mode would turn the
// report's CR LF into CR CR LF.
void write_character(char c) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), &c, 1, &written, nullptr);
}

// With processed input off, Ctrl-C arrives as a key instead of ending the
// process mid-wait. A key is one that goes down and is not a modifier alone.
void wait_for_key() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  if (!::GetConsoleMode(input, &saved)) {
    return;
  }
  ::SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                      ENABLE_ECHO_INPUT));
  ::FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &read)) {
      break;
    }
    if (read == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
        !is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  ::SetConsoleMode(input, saved);
}

std::uintptr_t module_offset_of(const void* address) {
  HMODULE module = nullptr;
  auto offset = reinterpret_cast<std::uintptr_t>(address);
  if (::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) &&
      module != nullptr) {
    // A module's handle is its load base.
    offset -= reinterpret_cast<std::uintptr_t>(module);
  }
  return offset;
}

}  // namespace host
