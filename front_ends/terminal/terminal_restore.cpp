#include "front_ends/terminal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace front_ends::terminal {
namespace {

// What a handler writes and removes is filled in whichever of two copies
// no handler has been given, then published whole: a handler that comes
// in the middle of a change still finds the last complete one.
struct LeaveText {
  std::size_t length;
  char bytes[TerminalRestore::max_leave_text];
};
struct SequenceRest {
  std::size_t length;
  char bytes[TerminalRestore::max_sequence_rest];
};
struct LeftoverFiles {
  std::size_t count;
  char paths[TerminalRestore::max_leftover_files][TerminalRestore::max_leftover_path];
  // Which file each was when it was handed over: a name someone else has
  // taken since is theirs, and stays. (The owner holds its files open, so
  // a new file cannot be given the same inode.)
  dev_t devices[TerminalRestore::max_leftover_files];
  ino_t inodes[TerminalRestore::max_leftover_files];
};

template <class Data>
class Published {
 public:
  // The copy to fill next: never the one a handler may be reading.
  Data& next() {
    return current_.load(std::memory_order_relaxed) == &copies_[0] ? copies_[1] : copies_[0];
  }
  void publish(const Data& filled) { current_.store(&filled, std::memory_order_release); }
  void withdraw() { current_.store(nullptr, std::memory_order_release); }
  // Null when nothing is published.
  const Data* current() const { return current_.load(std::memory_order_acquire); }

 private:
  Data copies_[2]{};
  std::atomic<const Data*> current_{nullptr};
  static_assert(std::atomic<const Data*>::is_always_lock_free, "a signal handler reads it");
};

// The terminal's modes and descriptor are written before `held` is set,
// and read by a handler only once it has seen it set.
struct SavedTerminal {
  std::atomic<bool> held{false};
  std::atomic<bool> screen_given_back{false};
  int tty = -1;
  termios modes{};
  Published<LeaveText> leave_text;
  Published<SequenceRest> sequence_rest;
  Published<LeftoverFiles> leftover_files;
};
constinit SavedTerminal saved;

static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the flags");

void set_non_blocking(int tty, bool non_blocking) {
  const int flags = ::fcntl(tty, F_GETFL);
  if (flags >= 0) {
    ::fcntl(tty, F_SETFL, non_blocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
  }
}

long milliseconds_now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Writes what the terminal takes until `deadline` (milliseconds_now()'s):
// the descriptor stays non-blocking, so a terminal that does not read holds
// a handler up no longer than that. False when not all went.
bool write_all_by(int tty, const char* p, std::size_t left, long deadline) {
  while (left > 0) {
    const ssize_t n = ::write(tty, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      return false;
    }
    const long wait_ms = deadline - milliseconds_now();
    if (wait_ms <= 0) {
      return false;
    }
    pollfd p_out{tty, POLLOUT, 0};
    if (::poll(&p_out, 1, static_cast<int>(wait_ms)) < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool write_all_by(int tty, std::string_view text, long deadline) {
  return write_all_by(tty, text.data(), text.size(), deadline);
}

// The ledger of the answers the terminal owes, while the front-end has one.
std::atomic<const std::atomic<long>*> answers_owed{nullptr};
// The longest the way back waits for the terminal's last answers.
constexpr long drain_wait_ms = 1000;

std::atomic<bool> keyboard_is_pushed{false};

// Input read while waiting for answers that was no answer; see
// take_kept_input().
std::uint8_t kept_input[TerminalRestore::max_kept_input];
std::atomic<std::size_t> kept_input_length{0};

void keep_input(const char* bytes, std::size_t n) {
  std::size_t length = kept_input_length.load();
  const std::size_t room = TerminalRestore::max_kept_input - length;
  n = n < room ? n : room;
  std::memcpy(kept_input + length, bytes, n);
  kept_input_length.store(length + n);
}

// Asks once more and reads until every answer owed has come, or the wait
// is over: answers are device attributes, ESC [ ? digits and ';' then c.
// What is read that is no answer is kept for the program.
void drain_answers(int tty, long deadline) {
  const std::atomic<long>* ledger = answers_owed.load();
  const long owed = ledger != nullptr ? ledger->load() : -1;
  if (owed < 0) {
    return;
  }
  if (!write_all_by(tty, "\x1b[c", 3, deadline)) {
    return;
  }
  long left = owed + 1;
  int state = 0;  // 1 after ESC, 2 after ESC [, 3 in the parameters after '?'
  // The bytes of what may be an answer, until it is one or is not.
  char begun[64];
  std::size_t begun_length = 0;
  const long now = milliseconds_now();
  const long until = now + drain_wait_ms < deadline ? now + drain_wait_ms : deadline;
  char buffer[256];
  while (left > 0) {
    const long wait_ms = until - milliseconds_now();
    pollfd p{tty, POLLIN, 0};
    if (wait_ms <= 0 || ::poll(&p, 1, static_cast<int>(wait_ms)) <= 0) {
      break;
    }
    const ssize_t n = ::read(tty, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (state == 3 && c == 'c') {
        --left;
        state = 0;
        begun_length = 0;
        continue;
      }
      if (state == 3 && ((c >= '0' && c <= '9') || c == ';')) {
        // stays in the parameters
      } else if (state == 2 && c == '?') {
        state = 3;
      } else if (c == '\x1b') {
        keep_input(begun, begun_length);
        begun_length = 0;
        state = 1;
      } else if (state == 1 && c == '[') {
        state = 2;
      } else {
        keep_input(begun, begun_length);
        begun_length = 0;
        keep_input(&c, 1);
        state = 0;
        continue;
      }
      if (begun_length == sizeof begun) {
        keep_input(begun, begun_length);
        begun_length = 0;
        state = 0;
      }
      begun[begun_length++] = c;
    }
  }
  keep_input(begun, begun_length);
}

void at_exit_give_back() {
  TerminalRestore::give_back_now();
}

}  // namespace

const host::Restorer TerminalRestore::restorer{&TerminalRestore::give_back_now,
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
  saved.leave_text.withdraw();
  saved.sequence_rest.withdraw();
  keyboard_is_pushed.store(false);
  kept_input_length.store(0);
  const termios raw = raw_modes(start);
  ::tcsetattr(tty, TCSANOW, &raw);
  set_non_blocking(tty, true);
  saved.screen_given_back.store(false);
  saved.held.store(true, std::memory_order_release);
  return true;
}

void TerminalRestore::set_leave_text(std::string_view text) {
  if (text.size() > max_leave_text) {
    return;
  }
  LeaveText& next = saved.leave_text.next();
  std::memcpy(next.bytes, text.data(), text.size());
  next.length = text.size();
  saved.leave_text.publish(next);
}

void TerminalRestore::leave_written() {
  saved.leave_text.withdraw();
  saved.sequence_rest.withdraw();
}

std::string_view TerminalRestore::sequence_rest() {
  const SequenceRest* rest = saved.sequence_rest.current();
  return rest != nullptr ? std::string_view(rest->bytes, rest->length) : std::string_view();
}

void TerminalRestore::set_sequence_rest(std::string_view rest) {
  if (rest.empty()) {
    saved.sequence_rest.withdraw();
    return;
  }
  if (rest.size() > max_sequence_rest) {
    rest = "\x1b\\";
  }
  SequenceRest& next = saved.sequence_rest.next();
  std::memcpy(next.bytes, rest.data(), rest.size());
  next.length = rest.size();
  saved.sequence_rest.publish(next);
}

void TerminalRestore::note_keyboard_pushed() {
  keyboard_is_pushed.store(true);
}

bool TerminalRestore::keyboard_pushed() {
  return keyboard_is_pushed.load();
}

bool TerminalRestore::take_keyboard_pop() {
  return keyboard_is_pushed.exchange(false);
}

std::size_t TerminalRestore::take_kept_input(std::uint8_t* out, std::size_t capacity) {
  const std::size_t length = kept_input_length.load();
  const std::size_t n = length < capacity ? length : capacity;
  std::memcpy(out, kept_input, n);
  std::memmove(kept_input, kept_input + n, length - n);
  kept_input_length.store(length - n);
  return n;
}

void TerminalRestore::read_answers_owed_from(const std::atomic<long>* owed) {
  answers_owed.store(owed);
}

void TerminalRestore::set_leftover_files(const std::vector<std::string>& files) {
  LeftoverFiles& next = saved.leftover_files.next();
  next.count = 0;
  for (const std::string& file : files) {
    struct stat st {};
    if (next.count < max_leftover_files && file.size() < max_leftover_path &&
        ::lstat(file.c_str(), &st) == 0) {
      std::memcpy(next.paths[next.count], file.c_str(), file.size() + 1);
      next.devices[next.count] = st.st_dev;
      next.inodes[next.count] = st.st_ino;
      ++next.count;
    }
  }
  saved.leftover_files.publish(next);
}

void TerminalRestore::give_back_now() {
  // Whoever finds it held gives it back: a handler and the program never
  // both do.
  if (!saved.held.exchange(false, std::memory_order_acq_rel)) {
    return;
  }
  saved.screen_given_back.store(true);
  // Whatever the terminal is still owed, the way back goes out whole, as
  // long as the terminal takes it within the wait; the modes are put back
  // in any case.
  const long deadline = milliseconds_now() + give_back_wait_ms;
  if (const LeaveText* text = saved.leave_text.current(); text != nullptr) {
    if (const SequenceRest* rest = saved.sequence_rest.current(); rest != nullptr) {
      write_all_by(saved.tty, rest->bytes, rest->length, deadline);
      // Finished: a way back after a stop must not write it again.
      saved.sequence_rest.withdraw();
    }
    write_all_by(saved.tty, text->bytes, text->length, deadline);
    if (take_keyboard_pop()) {
      write_all_by(saved.tty, pop_kitty_keyboard, deadline);
    }
    write_all_by(saved.tty, leave_picture_screen, deadline);
  }
  drain_answers(saved.tty, deadline);
  ::tcsetattr(saved.tty, TCSANOW, &saved.modes);
  if (const LeftoverFiles* files = saved.leftover_files.current(); files != nullptr) {
    for (std::size_t i = 0; i < files->count; ++i) {
      struct stat st {};
      if (::lstat(files->paths[i], &st) == 0 && st.st_dev == files->devices[i] &&
          st.st_ino == files->inodes[i]) {
        ::unlink(files->paths[i]);
      }
    }
  }
}

void TerminalRestore::take_back_now() {
  if (saved.held.load(std::memory_order_acquire) || saved.tty < 0) {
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
  saved.held.store(true, std::memory_order_release);
}

void TerminalRestore::finish() {
  if (saved.held.exchange(false, std::memory_order_acq_rel)) {
    ::tcsetattr(saved.tty, TCSANOW, &saved.modes);
  }
  saved.leftover_files.withdraw();
  saved.tty = -1;
  answers_owed.store(nullptr);
  keyboard_is_pushed.store(false);
  kept_input_length.store(0);
}

bool TerminalRestore::screen_given_back() {
  return saved.screen_given_back.load();
}

void TerminalRestore::screen_taken_back() {
  saved.screen_given_back.store(false);
}

}  // namespace front_ends::terminal
