#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/host_process.h"

namespace host {

bool standard_input_is_console() {
  return ::isatty(STDIN_FILENO) == 1;
}

bool standard_output_is_console() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void write_character(char c) {
  while (::write(STDOUT_FILENO, &c, 1) < 0 && errno == EINTR) {
  }
}

// Left to the terminal, Ctrl-C would kill the program with echo still off.
void wait_for_key() {
  termios saved{};
  const bool have_modes = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (have_modes) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  char key = 0;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (have_modes) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
}

std::uintptr_t module_offset_of(const void* address) {
  Dl_info info{};
  auto offset = reinterpret_cast<std::uintptr_t>(address);
  if (::dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  return offset;
}

}  // namespace host
