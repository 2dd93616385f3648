#include "machine/terminal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace machine::terminal {
namespace {

struct SavedTerminal {
  volatile sig_atomic_t held;
  volatile sig_atomic_t screen_given_back;
  int tty;
  termios modes;
  char leave_text[TerminalRestore::max_leave_text];
  volatile sig_atomic_t leave_length;
  char leftover_files[TerminalRestore::max_leftover_files][TerminalRestore::max_leftover_path];
  volatile sig_atomic_t leftover_count;
};
SavedTerminal saved{0, 0, -1, {}, {}, 0, {}, 0};

void set_non_blocking(int tty, bool non_blocking) {
  const int flags = ::fcntl(tty, F_GETFL);
  if (flags >= 0) {
    ::fcntl(tty, F_SETFL, non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
  }
}

void write_all(int tty, const char* p, int left) {
  while (left > 0) {
    const ssize_t n = ::write(tty, p, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    p += n;
    left -= static_cast<int>(n);
  }
}

volatile sig_atomic_t answers_owed = -1;
// The longest the way back waits for the terminal's last answers.
constexpr long drain_wait_ms = 1000;

long milliseconds_now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Asks once more and reads until every answer owed has come, or the wait
// is over: answers are device attributes, ESC [ ? digits and ';' then c.
void drain_answers(int tty) {
  const long owed = answers_owed;
  if (owed < 0) {
    return;
  }
  write_all(tty, "\x1b[c", 3);
  long left = owed + 1;
  int state = 0;  // 1 after ESC, 2 after ESC [, 3 in the parameters after '?'
  const long deadline = milliseconds_now() + drain_wait_ms;
  char buffer[256];
  while (left > 0) {
    const long wait_ms = deadline - milliseconds_now();
    pollfd p{tty, POLLIN, 0};
    if (wait_ms <= 0 || ::poll(&p, 1, static_cast<int>(wait_ms)) <= 0) {
      return;
    }
    const ssize_t n = ::read(tty, buffer, sizeof buffer);
    if (n <= 0) {
      return;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (state == 3 && c == 'c') {
        --left;
        state = 0;
      } else if (state == 3 && ((c >= '0' && c <= '9') || c == ';')) {
        continue;
      } else if (state == 2 && c == '?') {
        state = 3;
      } else {
        state = c == '\x1b' ? 1 : state == 1 && c == '[' ? 2 : 0;
      }
    }
  }
}

void at_exit_give_back() {
  TerminalRestore::give_back_now();
}

}  // namespace

const Restorer TerminalRestore::restorer{&TerminalRestore::give_back_now,
                                         &TerminalRestore::take_back_now};

termios raw_modes(const termios& start) {
  termios raw = start;
  // No echo, no line editing, no signal keys: Ctrl-C, Ctrl-\ and Ctrl-Z
  // arrive as keys. No flow control, so Ctrl-S cannot freeze the picture.
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // Output goes out unprocessed: the picture has no line ends, the report
  // writes CR LF itself, and the kernel's pass over every byte of some
  // 15 MB a second would cost more than the rest of the display.
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool TerminalRestore::take(int tty) {
  termios start{};
  if (::tcgetattr(tty, &start) != 0) {
    return false;
  }
  static bool exit_hook = false;
  if (!exit_hook) {
    exit_hook = std::atexit(at_exit_give_back) == 0;
  }
  saved.tty = tty;
  saved.modes = start;
  saved.leave_length = 0;
  const termios raw = raw_modes(start);
  ::tcsetattr(tty, TCSANOW, &raw);
  set_non_blocking(tty, true);
  saved.screen_given_back = 0;
  saved.held = 1;
  return true;
}

void TerminalRestore::set_leave_text(std::string_view text) {
  if (text.size() > max_leave_text) {
    return;
  }
  // A handler must not see the text half changed.
  saved.leave_length = 0;
  std::memcpy(saved.leave_text, text.data(), text.size());
  saved.leave_length = static_cast<sig_atomic_t>(text.size());
}

void TerminalRestore::set_answers_owed(int answers) {
  answers_owed = answers;
}

void TerminalRestore::set_leftover_files(const std::vector<std::string>& files) {
  saved.leftover_count = 0;
  int count = 0;
  for (const std::string& file : files) {
    if (static_cast<std::size_t>(count) < max_leftover_files && file.size() < max_leftover_path) {
      std::memcpy(saved.leftover_files[count], file.c_str(), file.size() + 1);
      ++count;
    }
  }
  saved.leftover_count = count;
}

void TerminalRestore::give_back_now() {
  if (saved.held == 0) {
    return;
  }
  saved.held = 0;
  saved.screen_given_back = 1;
  // Whatever the terminal is still owed, the way back goes out whole.
  set_non_blocking(saved.tty, false);
  write_all(saved.tty, saved.leave_text, saved.leave_length);
  drain_answers(saved.tty);
  ::tcsetattr(saved.tty, TCSANOW, &saved.modes);
  for (int i = 0; i < saved.leftover_count; ++i) {
    ::unlink(saved.leftover_files[i]);
  }
}

void TerminalRestore::take_back_now() {
  if (saved.held != 0 || saved.tty < 0) {
    return;
  }
  // The shell may have changed the modes while the program was stopped;
  // those are the ones to give back at the end.
  termios now{};
  if (::tcgetattr(saved.tty, &now) == 0) {
    saved.modes = now;
  }
  const termios raw = raw_modes(saved.modes);
  ::tcsetattr(saved.tty, TCSANOW, &raw);
  set_non_blocking(saved.tty, true);
  saved.held = 1;
}

void TerminalRestore::finish() {
  if (saved.held != 0) {
    saved.held = 0;
    ::tcsetattr(saved.tty, TCSANOW, &saved.modes);
  }
  saved.leftover_count = 0;
  saved.tty = -1;
  answers_owed = -1;
}

bool TerminalRestore::screen_given_back() {
  return saved.screen_given_back != 0;
}

void TerminalRestore::screen_taken_back() {
  saved.screen_given_back = 0;
}

}  // namespace machine::terminal
