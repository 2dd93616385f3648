// A stand-in for a slow remote link between a program and the terminal it
// runs in, as an SSH connection is: the program gets a pseudo-terminal of
// its own, whatever it writes there is taken at once into a buffer of a
// given size (as an SSH channel's window takes it) and reaches the real
// terminal, standard input and output here, at a fixed rate and a fixed
// delay late; what the terminal sends back (keys and answers) reaches the
// program the same delay late. The pseudo-terminal takes the real one's size.
//
// Usage: link_relay RATE_BYTES_PER_S DELAY_MS BUFFER_BYTES LOG -- COMMAND...
// LOG gets a line "answered SECONDS", the wall-clock time at which the
// terminal's first device attributes answer reached the program, when the
// program starts its picture; from then on each second a line "counted
// SECONDS BYTES QUESTIONS", the wall-clock time and what has gone to the
// terminal so far, for telling a rate over part of the run; and at the end
// "carried BYTES QUESTIONS
// SECONDS MOST": what went to the terminal, how many device attributes
// questions among it (the program asks one after each frame), over how
// long, and the most of those questions that were in the link at once (taken
// from the program, not yet given to the terminal): how many frames the
// picture shown was behind what the program had sent, counted rather than
// timed. The exit code is the program's.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <string>

namespace {

using Nanoseconds = long long;

Nanoseconds monotonic_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<Nanoseconds>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

double wall_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Piece {
  Nanoseconds due;
  std::string bytes;
  long long questions = 0;  // device attributes questions that end in it
};

// Counts the device attributes questions (ESC [ c) in a stream taken in
// pieces, one that spans two pieces counted in the second.
class QuestionCounter {
 public:
  long long count(const char* data, std::size_t size) {
    long long found = 0;
    for (std::size_t i = 0; i < size; ++i) {
      const char c = data[i];
      found += last_[0] == '\x1b' && last_[1] == '[' && c == 'c' ? 1 : 0;
      last_[0] = last_[1];
      last_[1] = c;
    }
    return found;
  }

 private:
  char last_[2] = {0, 0};
};

volatile std::sig_atomic_t resized = 0;
void note_resize(int /*signal*/) {
  resized = 1;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::string(argv[5]) != "--") {
    std::fprintf(stderr,
                 "usage: link_relay RATE_BYTES_PER_S DELAY_MS BUFFER_BYTES LOG -- COMMAND...\n");
    return 2;
  }
  const double rate = std::atof(argv[1]);
  const Nanoseconds delay_ns = std::atoll(argv[2]) * 1'000'000;
  const std::size_t buffer_bytes = std::strtoull(argv[3], nullptr, 10);
  const char* log_path = argv[4];
  if (rate <= 0 || buffer_bytes == 0) {
    std::fprintf(stderr, "link_relay: the rate and the buffer must be positive\n");
    return 2;
  }
  winsize size{};
  ::ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
  termios saved{};
  const bool input_is_terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, input_is_terminal ? &saved : nullptr, &size);
  if (child < 0) {
    std::perror("link_relay: forkpty");
    return 2;
  }
  if (child == 0) {
    ::execvp(argv[6], argv + 6);
    std::perror("link_relay: exec");
    _exit(127);
  }
  if (input_is_terminal) {
    // The real terminal passes every byte as it comes; the program's own
    // pseudo-terminal does the line discipline.
    termios raw = saved;
    ::cfmakeraw(&raw);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  std::signal(SIGWINCH, note_resize);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  std::deque<Piece> to_terminal;
  std::deque<Piece> to_program;
  std::size_t buffered = 0;
  Nanoseconds link_free_at = 0;
  bool program_side_open = true;
  bool input_open = true;
  bool answered = false;
  std::string answer_scan;
  int status = 0;
  bool exited = false;
  long long carried = 0;
  long long questions = 0;
  long long questions_in_link = 0;
  long long most_in_link = 0;
  Nanoseconds next_count_at = 0;
  QuestionCounter taken_questions;
  const Nanoseconds began = monotonic_ns();
  char buffer[65536];
  while (program_side_open || !to_terminal.empty()) {
    if (resized != 0) {
      resized = 0;
      if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) {
        ::ioctl(master, TIOCSWINSZ, &size);
      }
    }
    Nanoseconds now = monotonic_ns();
    while (!to_terminal.empty() && to_terminal.front().due <= now) {
      const std::string& bytes = to_terminal.front().bytes;
      write_all(STDOUT_FILENO, bytes.data(), bytes.size());
      carried += static_cast<long long>(bytes.size());
      questions += to_terminal.front().questions;
      questions_in_link -= to_terminal.front().questions;
      buffered -= to_terminal.front().bytes.size();
      to_terminal.pop_front();
    }
    while (program_side_open && !to_program.empty() && to_program.front().due <= now) {
      Piece& piece = to_program.front();
      const ssize_t n = ::write(master, piece.bytes.data(), piece.bytes.size());
      if (n <= 0) {
        break;
      }
      if (!answered) {
        answer_scan.append(piece.bytes, 0, static_cast<std::size_t>(n));
        for (std::size_t at = answer_scan.find("\x1b[?"); at != std::string::npos && !answered;
             at = answer_scan.find("\x1b[?", at + 1)) {
          const std::size_t end = answer_scan.find_first_not_of("0123456789;", at + 3);
          if (end != std::string::npos && answer_scan[end] == 'c') {
            answered = true;
            next_count_at = now + 1'000'000'000;
            if (FILE* log = std::fopen(log_path, "w")) {
              std::fprintf(log, "answered %.6f\n", wall_seconds());
              std::fclose(log);
            }
          }
        }
        if (answer_scan.size() > 65536) {
          answer_scan.erase(0, answer_scan.size() - 64);
        }
      }
      piece.bytes.erase(0, static_cast<std::size_t>(n));
      if (piece.bytes.empty()) {
        to_program.pop_front();
      }
    }
    if (answered && now >= next_count_at) {
      next_count_at += 1'000'000'000;
      if (FILE* log = std::fopen(log_path, "a")) {
        std::fprintf(log, "counted %.6f %lld %lld\n", wall_seconds(), carried, questions);
        std::fclose(log);
      }
    }
    pollfd p[2] = {{master, 0, 0}, {STDIN_FILENO, 0, 0}};
    if (program_side_open && buffered < buffer_bytes) {
      p[0].events = POLLIN;
    }
    if (input_open) {
      p[1].events = POLLIN;
    }
    Nanoseconds wait_ns = 50'000'000;
    if (answered) {
      wait_ns = std::min(wait_ns, std::max<Nanoseconds>(0, next_count_at - now));
    }
    if (!to_terminal.empty()) {
      wait_ns = std::min(wait_ns, to_terminal.front().due - now);
    }
    if (!to_program.empty()) {
      wait_ns = std::min(wait_ns, to_program.front().due - now);
    }
    const int timeout_ms =
        static_cast<int>(std::max<Nanoseconds>(0, wait_ns + 999'999) / 1'000'000);
    if (::poll(p, 2, timeout_ms) < 0 && errno != EINTR) {
      break;
    }
    now = monotonic_ns();
    if (program_side_open && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const std::size_t room = std::min(sizeof buffer, buffer_bytes - buffered);
      const ssize_t n = ::read(master, buffer, room);
      if (n > 0) {
        // Pieces of at most 4 KB, each leaving when the link is free and
        // arriving the delay after its last byte has left.
        for (ssize_t at = 0; at < n; at += 4096) {
          const auto length = static_cast<std::size_t>(std::min<ssize_t>(4096, n - at));
          const Nanoseconds start = std::max(link_free_at, now);
          link_free_at = start + static_cast<Nanoseconds>(static_cast<double>(length) * 1e9 / rate);
          const long long asked = taken_questions.count(buffer + at, length);
          to_terminal.push_back({link_free_at + delay_ns, std::string(buffer + at, length), asked});
          buffered += length;
          questions_in_link += asked;
          most_in_link = std::max(most_in_link, questions_in_link);
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        program_side_open = false;  // the program and its children are gone
      }
    }
    if (input_open && (p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        to_program.push_back({now + delay_ns, std::string(buffer, static_cast<std::size_t>(n))});
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        input_open = false;
      }
    }
    if (!exited && ::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
    }
  }
  if (!exited) {
    ::waitpid(child, &status, 0);
  }
  if (input_is_terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  if (FILE* log = std::fopen(log_path, "a")) {
    std::fprintf(log, "carried %lld %lld %.3f %lld\n", carried, questions,
                 static_cast<double>(monotonic_ns() - began) * 1e-9, most_in_link);
    std::fclose(log);
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}
