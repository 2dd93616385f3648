#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "host/host_process.h"

namespace host {
namespace {

// The signals that end a program at its key wait: sent from outside (the
// keys themselves are keys here), they end the wait as a key does, so the
// terminal gets its modes back and the program its report's exit status.
constexpr int key_wait_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
volatile sig_atomic_t key_wait_signalled = 0;

extern "C" void on_signal_in_key_wait(int /*signal*/) {
  key_wait_signalled = 1;
}

}  // namespace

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
  // The signals are held but while the wait sleeps, so one cannot slip in
  // between a look at the flag and the wait. One ignored when the wait
  // began stays ignored.
  sigset_t ending;
  sigemptyset(&ending);
  for (const int s : key_wait_signals) {
    sigaddset(&ending, s);
  }
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  struct sigaction found[std::size(key_wait_signals)] = {};
  key_wait_signalled = 0;
  for (std::size_t i = 0; i < std::size(key_wait_signals); ++i) {
    ::sigaction(key_wait_signals[i], nullptr, &found[i]);
    if (found[i].sa_handler != SIG_IGN) {
      struct sigaction ours {};
      ours.sa_handler = on_signal_in_key_wait;
      sigemptyset(&ours.sa_mask);
      ::sigaction(key_wait_signals[i], &ours, nullptr);
    }
  }
  sigset_t waiting = before;
  for (const int s : key_wait_signals) {
    sigdelset(&waiting, s);
  }
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  while (key_wait_signalled == 0) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
#ifdef __EMSCRIPTEN__
    // A page has no signals to let in, and its standard input is never the
    // console this wait is for.
    const int ready = ::poll(&p, 1, -1);
#else
    const int ready = ::ppoll(&p, 1, nullptr, &waiting);
#endif
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0) {
      break;
    }
    char key = 0;
    const ssize_t n = ::read(STDIN_FILENO, &key, 1);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN)) {
      break;
    }
  }
  for (std::size_t i = 0; i < std::size(key_wait_signals); ++i) {
    if (found[i].sa_handler != SIG_IGN) {
      ::sigaction(key_wait_signals[i], &found[i], nullptr);
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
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
