#include "machine/terminal/terminal_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "machine/terminal/pixel_layout.h"

namespace machine::terminal {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view enter_picture_screen =
    "\x1b[?1049h"  // the alternate screen
    "\x1b[?25l"    // cursor hidden
    "\x1b[0m\x1b[2J";
// Disambiguated keys, event types, and every key as an escape code, so
// letters and Enter report their releases too.
constexpr std::string_view push_kitty_keyboard = "\x1b[>11u";
constexpr std::string_view pop_kitty_keyboard = "\x1b[<u";
constexpr std::string_view leave_picture_screen =
    "\x1b[0m"       // colours reset
    "\x1b[?25h"     // cursor shown
    "\x1b[?1049l";  // the main screen, with its cursor where it was
// CAN: ends whatever sequence an interrupted frame left half written, so
// what follows is read from its first byte.
constexpr char cancel_sequence = '\x18';

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,    SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGXFSZ,   SIGALRM,   SIGUSR1, SIGUSR2,
                                 SIGPIPE, SIGPROF, SIGVTALRM, SIGSTKFLT, SIGPWR};
constexpr int ending_signals[] = {SIGTERM, SIGHUP};
constexpr int ignored_signals[] = {SIGINT, SIGQUIT};
constexpr int noticed_signals[] = {SIGWINCH};
constexpr int suspend_signals[] = {SIGTSTP, SIGCONT};

// What a signal handler needs to give the terminal back. Plain data, set up
// before the handlers are installed; the handlers set only its flags.
struct SignalSafeState {
  volatile sig_atomic_t active;
  volatile sig_atomic_t end_requested;
  volatile sig_atomic_t resized;
  // Set while a write to the terminal is under way: a stop then waits for
  // it, so no piece of a frame can follow the terminal's restore.
  volatile sig_atomic_t writing;
  volatile sig_atomic_t stop_pending;
  // Set when the program is continued after a stop: the picture comes back.
  volatile sig_atomic_t resume;
  volatile sig_atomic_t open;
  int tty;
  termios saved_modes;
  // Room for the indexed colours given back one by one, as read at start.
  char restore_text[12 * 1024];
  int restore_length;
  // Shared-memory files the terminal may not have taken.
  char leftover_files[2][128];
  int leftover_count;
};
SignalSafeState safe;

struct SavedAction {
  int signal;
  struct sigaction action;
};
SavedAction saved_actions[std::size(fatal_signals) + std::size(ending_signals) +
                          std::size(ignored_signals) + std::size(noticed_signals) +
                          std::size(suspend_signals)];
int saved_action_count = 0;

alignas(16) char alternate_stack[64 * 1024];
stack_t saved_stack{};
bool own_stack = false;

// Puts the terminal back as the start found it; safe in a signal handler.
void restore_terminal_now() {
  if (safe.active == 0) {
    return;
  }
  safe.active = 0;
  const int flags = ::fcntl(safe.tty, F_GETFL);
  if (flags >= 0) {
    ::fcntl(safe.tty, F_SETFL, flags & ~O_NONBLOCK);
  }
  const char* p = safe.restore_text;
  int left = safe.restore_length;
  while (left > 0) {
    const ssize_t n = ::write(safe.tty, p, static_cast<std::size_t>(left));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    p += n;
    left -= static_cast<int>(n);
  }
  ::tcsetattr(safe.tty, TCSANOW, &safe.saved_modes);
  for (int i = 0; i < safe.leftover_count; ++i) {
    ::unlink(safe.leftover_files[i]);
  }
}

const struct sigaction* previous_action(int signal) {
  for (int i = 0; i < saved_action_count; ++i) {
    if (saved_actions[i].signal == signal) {
      return &saved_actions[i].action;
    }
  }
  return nullptr;
}

// A fatal signal: the terminal back first, then the signal does what it
// would have done without this program's handler.
void on_fatal_signal(int signal) {
  const int saved_errno = errno;
  restore_terminal_now();
  if (const struct sigaction* previous = previous_action(signal)) {
    ::sigaction(signal, previous, nullptr);
  } else {
    ::signal(signal, SIG_DFL);
  }
  // Sent signals come again once this handler returns; a fault comes again
  // as its instruction runs again.
  ::raise(signal);
  errno = saved_errno;
}

// SIGTERM or SIGHUP: the program ends after the frame. A second one while
// the first is still waiting means the program is not reaching its frames
// (a key wait, say): then it ends at once, the terminal given back first.
void on_ending_signal(int signal) {
  if (safe.end_requested != 0) {
    on_fatal_signal(signal);
    return;
  }
  safe.end_requested = 1;
}

void on_resize(int /*signal*/) {
  safe.resized = 1;
}

// Gives the terminal back, stops as the stop signal would have, and once
// continued asks for the picture again.
void stop_now() {
  restore_terminal_now();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &default_action, &ours);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  sigset_t before;
  ::sigprocmask(SIG_UNBLOCK, &stop_only, &before);
  // Stops here. Where no shell could continue the program (an orphaned
  // process group) the stop is discarded and the picture comes back at once.
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  safe.resume = 1;
}

// SIGTSTP: a stop asked for from outside (Ctrl-Z is only a key here).
// SIGCONT: continued, after any stop.
void on_suspend_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGCONT) {
    safe.resume = safe.open;
  } else if (safe.writing != 0) {
    safe.stop_pending = 1;
  } else {
    stop_now();
  }
  errno = saved_errno;
}

void at_exit_restore() {
  restore_terminal_now();
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  if (handler != SIG_IGN && signal != SIGWINCH) {
    // Handlers only set flags or end the program, so no call they
    // interrupt needs restarting differently.
    action.sa_flags |= SA_RESTART;
  }
  SavedAction& saved = saved_actions[saved_action_count++];
  saved.signal = signal;
  ::sigaction(signal, &action, &saved.action);
}

void install_signal_handlers() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t mine{};
    mine.ss_sp = alternate_stack;
    mine.ss_size = sizeof alternate_stack;
    own_stack = ::sigaltstack(&mine, &saved_stack) == 0;
  }
  saved_action_count = 0;
  for (const int s : fatal_signals) {
    install(s, on_fatal_signal);
  }
  for (const int s : ending_signals) {
    install(s, on_ending_signal);
  }
  for (const int s : ignored_signals) {
    install(s, SIG_IGN);
  }
  for (const int s : noticed_signals) {
    install(s, on_resize);
  }
  for (const int s : suspend_signals) {
    install(s, on_suspend_signal);
  }
}

void remove_signal_handlers() {
  for (int i = saved_action_count - 1; i >= 0; --i) {
    ::sigaction(saved_actions[i].signal, &saved_actions[i].action, nullptr);
  }
  saved_action_count = 0;
  if (own_stack) {
    ::sigaltstack(&saved_stack, nullptr);
    own_stack = false;
  }
}

// Writes all of `text`, waiting for the terminal up to `limit`; false when
// it did not take everything in time.
bool write_within(int tty, std::string_view text, Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!text.empty()) {
    const ssize_t n = ::write(tty, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    pollfd p{tty, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

// What every end writes: a half-written frame cut off, then what the
// picture's mode changed, the keyboard protocol and the screen given back.
// Set while no handler may read it half changed.
void set_restore_text(const std::string& picture_restore, bool kitty_keyboard) {
  std::string restore(1, cancel_sequence);
  restore.append(picture_restore.size() + 64 < sizeof safe.restore_text ? picture_restore
                                                                        : "\x1b]104\x1b\\");
  if (kitty_keyboard) {
    restore.append(pop_kitty_keyboard);
  }
  restore.append(leave_picture_screen);
  const sig_atomic_t was_active = safe.active;
  safe.active = 0;
  std::memcpy(safe.restore_text, restore.data(), restore.size());
  safe.restore_length = static_cast<int>(restore.size());
  safe.active = was_active;
}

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

}  // namespace

TerminalFrontEnd::TerminalFrontEnd() = default;

TerminalFrontEnd::~TerminalFrontEnd() {
  close_display();
}

bool TerminalFrontEnd::terminal_available() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != '\0' &&
         std::string_view(term) != "dumb";
}

bool TerminalFrontEnd::open_display() {
  if (open_) {
    return true;
  }
  if (!terminal_available()) {
    return false;
  }
  // A description of the terminal of our own, so that making it
  // non-blocking changes nothing for the shell that shares standard output.
  const char* name = ::ttyname(STDOUT_FILENO);
  if (name == nullptr) {
    return false;
  }
  tty_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (tty_ < 0) {
    return false;
  }
  termios start{};
  if (::tcgetattr(tty_, &start) != 0) {
    ::close(tty_);
    tty_ = -1;
    return false;
  }
  output_.reserve(1 << 21);
  scan_codes_.reserve(256);

  safe.tty = tty_;
  safe.saved_modes = start;
  safe.end_requested = 0;
  safe.resume = 0;
  safe.stop_pending = 0;
  safe.writing = 0;
  safe.resized = 0;
  safe.leftover_count = 0;
  set_restore_text("", false);
  static bool exit_hook = false;
  if (!exit_hook) {
    exit_hook = std::atexit(at_exit_restore) == 0;
  }
  install_signal_handlers();
  const termios raw = raw_modes(start);
  ::tcsetattr(tty_, TCSANOW, &raw);
  safe.active = 1;
  safe.open = 1;
  open_ = true;

  write_within(tty_, enter_picture_screen, std::chrono::seconds(1));
  query_terminal();
  apply_terminal_size();
  return true;
}

void TerminalFrontEnd::query_terminal() {
  // Three bytes the terminal can read if it shares this machine's memory;
  // it removes the object when it reads it, and otherwise it goes below.
  const std::string prefix = shared_memory_prefix();
  const std::string query_object = prefix + "query";
  bool offered = false;
  const int fd = ::shm_open(query_object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd >= 0) {
    constexpr std::uint8_t one_pixel[3] = {0, 0, 0};
    offered = ::write(fd, one_pixel, sizeof one_pixel) == sizeof one_pixel;
    ::close(fd);
  }
  // The kitty keyboard protocol keeps a stack of modes for each screen, so
  // it is asked for on the alternate screen, where it is popped again.
  write_within(tty_, start_up_queries(offered ? query_object : std::string()),
               std::chrono::seconds(1));
  const Clock::time_point deadline = Clock::now() + query_wait;
  std::uint8_t buffer[4096];
  std::vector<std::uint8_t> keys;
  while (!replies_.report().device_attributes_seen && safe.end_requested == 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    pollfd p{tty_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
      continue;
    }
    const ssize_t n = ::read(tty_, buffer, sizeof buffer);
    if (n > 0) {
      // Keys typed meanwhile wait for the first refresh.
      keys.clear();
      replies_.filter({buffer, static_cast<std::size_t>(n)}, keys);
      decoder_.decode(keys, scan_codes_);
      last_input_ = Clock::now();
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
  if (offered) {
    ::shm_unlink(query_object.c_str());
  }
  const TerminalReport& report = replies_.report();
  picture_ = std::make_unique<TerminalPicture>(
      choose_picture_mode(mode_request_from(std::getenv("KESTRA1_TERMINAL")), report,
                          std::getenv("COLORTERM")),
      report, prefix);
  kitty_keyboard_ = report.kitty_keyboard;
  if (kitty_keyboard_) {
    write_within(tty_, push_kitty_keyboard, std::chrono::seconds(1));
  }
  write_within(tty_, picture_->enter_text(), std::chrono::seconds(1));
  safe.active = 0;
  safe.leftover_count = 0;
  for (const std::string& file : picture_->leftover_files()) {
    if (file.size() < sizeof safe.leftover_files[0] && safe.leftover_count < 2) {
      std::memcpy(safe.leftover_files[safe.leftover_count], file.c_str(), file.size() + 1);
      ++safe.leftover_count;
    }
  }
  set_restore_text(picture_->restore_text(), kitty_keyboard_);
  safe.active = 1;
}

void TerminalFrontEnd::resume_picture() {
  if (safe.active == 0) {
    // The terminal was given back for the stop; the shell may have changed
    // its modes meanwhile, and those are the ones to give back at the end.
    termios now{};
    if (::tcgetattr(tty_, &now) == 0) {
      safe.saved_modes = now;
    }
  }
  const termios raw = raw_modes(safe.saved_modes);
  ::tcsetattr(tty_, TCSANOW, &raw);
  safe.active = 1;
  output_.clear();
  output_written_ = 0;
  output_.append(enter_picture_screen);
  if (kitty_keyboard_) {
    output_.append(push_kitty_keyboard);
  }
  output_.append(picture_->enter_text());
  apply_terminal_size();
}

void TerminalFrontEnd::apply_terminal_size() {
  winsize size{};
  int columns = 80;
  int rows = 24;
  if (::ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const TerminalReport& report = replies_.report();
  const CellSize cell = cell_size_from(
      columns, rows, CellSize{report.cell_width_px, report.cell_height_px}, report.window_width_px,
      report.window_height_px, size.ws_xpixel, size.ws_ypixel);
  picture_->set_terminal_size(columns, rows, cell);
  output_.append("\x1b[0m\x1b[2J");
  if (!picture_->fits()) {
    const std::string_view notice = too_small_notice;
    output_.append("\x1b[1;1H");
    output_.append(notice.substr(0, static_cast<std::size_t>(columns)));
  }
}

void TerminalFrontEnd::write_pending_output() {
  while (output_written_ < output_.size()) {
    if (safe.active == 0) {
      // Given back while stopped: what was owed belongs to a screen that
      // is no longer there.
      output_written_ = output_.size();
      break;
    }
    safe.writing = 1;
    const ssize_t n =
        ::write(tty_, output_.data() + output_written_, output_.size() - output_written_);
    safe.writing = 0;
    if (safe.stop_pending != 0) {
      safe.stop_pending = 0;
      stop_now();
    }
    if (n > 0) {
      output_written_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the terminal is busy; the rest goes at the next refresh
    }
    hung_up_ = true;  // the terminal is gone
    output_written_ = output_.size();
  }
  output_.clear();
  output_written_ = 0;
}

void TerminalFrontEnd::write_pending_output_until(Nanoseconds deadline) {
  write_pending_output();
  while (!output_.empty() && !hung_up_) {
    // A pseudo-terminal holds some 12 KB and is read a few kilobytes at a
    // time. Waking the moment it has any room would take a write for every
    // small piece read; a short rest lets it empty, so one write refills it.
    const Nanoseconds wake = std::min(deadline, clock_.now() + output_rest_ns);
    clock_.sleep_until(wake);
    if (wake == deadline) {
      return;
    }
    const std::size_t owed = output_.size() - output_written_;
    write_pending_output();
    if (!output_.empty() && output_.size() - output_written_ == owed) {
      // Not read at all meanwhile: wait for the terminal instead of waking
      // in vain.
      const Nanoseconds ns = deadline - clock_.now();
      if (ns <= 0) {
        return;
      }
      const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                             static_cast<long>(ns % 1'000'000'000)};
      pollfd p{tty_, POLLOUT, 0};
      if (::ppoll(&p, 1, &timeout, nullptr) > 0) {
        write_pending_output();
      }
    }
  }
}

bool TerminalFrontEnd::refresh(const FrameView& view, KeyboardController& keyboard) {
  // Until this refresh is due the terminal takes what it is still owed of
  // the frames before, as fast as it reads.
  const Nanoseconds due = refreshes_.next_refresh(clock_.now());
  write_pending_output_until(due);
  clock_.sleep_until(due);
  if (safe.end_requested != 0 || hung_up_) {
    return false;
  }
  if (safe.resume != 0) {
    safe.resume = 0;
    resume_picture();
  }
  if (output_.empty()) {
    if (safe.resized != 0) {
      safe.resized = 0;
      apply_terminal_size();
    }
    // The terminal has taken everything so far: this frame goes out. While
    // it has not, frames are skipped instead of piling up.
    if (picture_->encode(view, output_)) {
      ++frames_written_;
    } else {
      ++frames_skipped_;
    }
    write_pending_output();
  } else {
    ++frames_skipped_;
  }
  read_keys(keyboard);
  return safe.end_requested == 0 && !hung_up_;
}

void TerminalFrontEnd::read_keys(KeyboardController& keyboard) {
  std::uint8_t buffer[512];
  bool got_bytes = false;
  for (;;) {
    const ssize_t n = ::read(tty_, buffer, sizeof buffer);
    if (n > 0) {
      // Replies to the start-up queries can come late; they are no keys.
      keys_.clear();
      replies_.filter({buffer, static_cast<std::size_t>(n)}, keys_);
      decoder_.decode(keys_, scan_codes_);
      got_bytes = true;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EIO) {
      hung_up_ = true;
    }
    break;
  }
  const Clock::time_point now = Clock::now();
  if (got_bytes) {
    last_input_ = now;
  } else if ((replies_.has_pending() || decoder_.has_pending()) &&
             now - last_input_ >= escape_wait) {
    keys_.clear();
    replies_.expire(keys_);
    decoder_.decode(keys_, scan_codes_);
    decoder_.expire(scan_codes_);
  }
  for (const std::uint8_t code : scan_codes_) {
    keyboard.deliver(code);
  }
  scan_codes_.clear();
}

void TerminalFrontEnd::close_display() {
  if (!open_) {
    return;
  }
  open_ = false;
  safe.open = 0;
  // Let the terminal take what is still owed of the last frame; if it will
  // not, cut the frame off cleanly.
  std::string leave;
  if (!write_within(tty_, std::string_view(output_).substr(output_written_),
                    std::chrono::seconds(1))) {
    leave.push_back(cancel_sequence);
  }
  output_.clear();
  output_written_ = 0;
  if (picture_) {
    leave.append(picture_->restore_text());
  }
  if (kitty_keyboard_) {
    leave.append(pop_kitty_keyboard);
  }
  leave.append(leave_picture_screen);
  safe.active = 0;
  write_within(tty_, leave, std::chrono::seconds(1));
  if (picture_) {
    picture_->remove_leftovers();
  }
  if (kitty_keyboard_) {
    // Key events the protocol sent that were not read would reach the
    // shell as escape sequences.
    ::tcflush(tty_, TCIFLUSH);
  }
  ::tcsetattr(tty_, TCSANOW, &safe.saved_modes);
  remove_signal_handlers();
  ::close(tty_);
  tty_ = -1;
  kitty_keyboard_ = false;
}

}  // namespace machine::terminal
