/*
 * Runs a program on a pseudo-terminal and plays the terminal at the other end: it types input,
 * collects output, answers the program's queries and records how it ended. There is no background
 * thread, so output is read and queries are answered only while a caller is inside read_until,
 * read_for or wait_for_exit, which all go through read_some. The collected output only grows, and
 * a mark in it separates the queries already handled from the new ones. Once running has seen the
 * exit, the stored result is used and the child is not waited for again.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace front_ends::terminal::testing_support {

PtySession::PtySession(const std::vector<std::string>& argv, const PtyOptions& options)
    : kitty_keyboard_(options.kitty_keyboard),
      kitty_graphics_(options.kitty_graphics),
      answer_delay_(options.answer_delay),
      start_up_answers_(options.start_up_answers),
      device_attributes_(options.device_attributes),
      late_answer_pieces_(options.late_answer_pieces),
      late_answer_pause_(options.late_answer_pause),
      start_up_answer_delay_(options.start_up_answer_delay) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);
  // The modes a new terminal starts with: line editing, echo, signal keys.
  // They are read before the program starts, which may change them at once.
  int program_side = -1;
  if (::openpty(&master_, &program_side, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  ::tcgetattr(master_, &initial_modes_);
  child_ = ::fork();
  if (child_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child_ == 0) {
    ::close(master_);
    // Starts a new session with this side as its controlling terminal and as standard input,
    // output and error. Failures in the child end in _exit, so it never returns into the test's
    // own code.
    if (::login_tty(program_side) != 0) {
      ::_exit(127);
    }
    // Has to come after login_tty, which has just pointed standard error at the terminal.
    if (options.standard_error_elsewhere) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null < 0 || ::dup2(null, STDERR_FILENO) < 0) {
        ::_exit(127);
      }
      ::close(null);
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("COLORTERM");
    for (const auto& name : options.unset) {
      ::unsetenv(name.c_str());
    }
    // Set after the removals, so a test can put back a variable that was cleared above, such as
    // COLORTERM.
    for (const auto& [name, value] : options.environment) {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
    for (const int number : options.ignored_signals) {
      ::signal(number, SIG_IGN);  // kept across exec
    }
    // The pointers borrow the strings in argv, and the list must end in a null. execv does not
    // search PATH, so the first argument has to be the program's path.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) {
      args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(program_side);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// A child that was already waited for is left alone, as its process number may belong to another
// process by now.
PtySession::~PtySession() {
  if (!exited_) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  ::close(master_);
}

// Waits up to timeout_ms for the first bytes, then takes all there is. If nothing comes, no query
// is looked for either.
void PtySession::read_some(int timeout_ms) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) {
    return;
  }
  char buffer[65536];
  for (;;) {
    // The descriptor does not block, so an emptied terminal ends the loop with an error instead of
    // hanging.
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      break;
    }
    output_.append(buffer, static_cast<std::size_t>(n));
  }
  answer_queries();
}

void PtySession::answer_queries() {
  // Every question is answered once, in the order asked: the start-up
  // questions' device attributes with all the other answers before them,
  // those after each frame with the attributes alone.
  bool delayed = false;
  // However many questions one read brings, the delay is spent once per call.
  const auto delay_once = [&] {
    if (!delayed && answering_) {
      std::this_thread::sleep_for(answer_delay_);
      delayed = true;
    }
  };
  for (;;) {
    const std::size_t kitty = output_.find("\x1b[?u", answered_up_to_);
    const std::size_t attributes = output_.find("\x1b[c", answered_up_to_);
    const std::size_t graphics =
        kitty_graphics_ ? output_.find("\x1b_Gi=31,", answered_up_to_) : std::string::npos;
    // npos is the largest value, so a question that was not found loses to any that was; the
    // earliest in the output is answered first.
    const std::size_t next = std::min({kitty, attributes, graphics});
    if (next == std::string::npos) {
      // No question up to the last bytes, which may begin one: the next
      // read's search starts there, not again from the last question.
      constexpr std::size_t longest_question = 4;
      answered_up_to_ = std::max(answered_up_to_, output_.size() >= longest_question
                                                      ? output_.size() - (longest_question - 1)
                                                      : 0);
      break;
    }
    if (next == graphics) {
      delay_once();
      if (answering_) {
        // Both graphics questions, 31 and 32, are answered at the first one: the first succeeds,
        // the second reports a missing object.
        type("\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;ENOENT:no such object\x1b\\");
      }
      answered_up_to_ = graphics + 5;
    } else if (next == kitty) {
      if (kitty_keyboard_) {
        type("\x1b[?0u");
      }
      // The mark moves on without an answer too, so an unsupported question is passed over once
      // and not found again.
      answered_up_to_ = kitty + 4;
    } else {
      delay_once();
      if (answering_) {
        if (answers_ == 0) {
          std::this_thread::sleep_for(start_up_answer_delay_);
        }
        type(answers_ == 0 ? start_up_answers_ + device_attributes_ : device_attributes_);
        ++answers_;
      }
      answered_up_to_ = attributes + 3;
      // Typed after the first attributes question, whether or not that was answered, with a pause
      // before each piece. Clearing the list keeps them from being sent again.
      for (const std::string& piece : late_answer_pieces_) {
        std::this_thread::sleep_for(late_answer_pause_);
        type(piece);
      }
      late_answer_pieces_.clear();
    }
  }
}

// The search starts at offset from in all the output so far, so text that has already arrived
// returns at once.
bool PtySession::read_until(const std::string& text, std::size_t from,
                            std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (output_.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    read_some(20);
    // A program may write its last bytes and exit after the read above, so one more read comes
    // before giving up.
    if (!running() && output_.find(text, from) == std::string::npos) {
      read_some(0);
      return output_.find(text, from) != std::string::npos;
    }
  }
  return true;
}

void PtySession::read_for(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) {
    read_some(10);
  }
}

// The descriptor does not block, so a write may take part of the bytes or none; the rest is tried
// again. Any other error drops what is left without a report.
void PtySession::type(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
}

void PtySession::signal(int number) {
  ::kill(child_, number);
}

void PtySession::resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

bool PtySession::running() {
  if (exited_) {
    return false;
  }
  int status = 0;
  if (::waitpid(child_, &status, WNOHANG) == child_) {
    exited_ = true;
    // Only one of the two is meaningful: an exit by signal leaves the code at -1, and a normal
    // exit leaves the signal at 0.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    exit_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return false;
  }
  return true;
}

// Goes on reading while it waits, since a program blocked on a full terminal would never exit. The
// last read collects what was written just before the end.
bool PtySession::wait_for_exit(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    read_some(10);
  }
  read_some(0);
  return true;
}

pid_t PtySession::foreground_group() const {
  return ::tcgetpgrp(master_);
}

termios PtySession::modes() const {
  termios t{};
  ::tcgetattr(master_, &t);  // a pseudo-terminal's two sides share their modes
  return t;
}

// Compares field by field, because a memcmp of the whole structure would include padding and
// fields that do not matter here.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Flags are in octal, as the system headers define them, so that a failed comparison can be read
// bit by bit.
std::string describe_modes(const termios& t) {
  char text[128];
  std::snprintf(text, sizeof text, "iflag %o oflag %o cflag %o lflag %o vmin %d vtime %d",
                t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_cc[VMIN], t.c_cc[VTIME]);
  return text;
}

}  // namespace front_ends::terminal::testing_support
