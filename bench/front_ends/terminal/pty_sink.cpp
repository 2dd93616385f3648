// kestra1-pty-sink: runs a program in a pseudo-terminal of a given size and
// measures what it costs to show: frames written a second, bytes a frame,
// and the share of one core the program used, over a measuring window.
//
// Without --relay the sink is the terminal: it reads as fast as the
// program writes and answers the device attributes query. With --relay it
// passes the program's output on to its own standard output (a real
// terminal, such as a tmux pane) and that terminal's answers back, so the
// program is held to the pace that terminal keeps. With --rate the sink
// reads no faster than that many bytes a second, as a network link would.
// With --flood the sink also sends the program the starts of replies that
// never end (ESC _), as fast as it takes them, as a hostile terminal would,
// and reports the program's memory at the window's start and end.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The program's CPU time so far, user and system, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end_of_name = text.rfind(')');
  if (end_of_name == std::string::npos) {
    return 0;
  }
  std::istringstream fields(text.substr(end_of_name + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) {  // utime, stime
      ticks += std::stod(field);
    }
    if (i == 15) {
      break;
    }
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Counts the frames in the stream: each frame of cells ends with the
// colours reset, where the clears and the end have other text after the
// reset; each kitty image frame begins with a transmission (a=T), each sixel
// frame with its image's start.
struct FrameCounter {
  std::string carry;
  long frames = 0;
  void feed(std::string_view bytes) {
    std::string text = carry + std::string(bytes);
    constexpr std::string_view reset = "\x1b[0m";
    std::size_t at = 0;
    std::size_t safe_end = text.size() > 16 ? text.size() - 16 : 0;
    while ((at = text.find(reset, at)) != std::string::npos && at < safe_end) {
      const std::string_view after = std::string_view(text).substr(at + reset.size());
      if (after.substr(0, 4) != "\x1b[2J" && after.substr(0, 6) != "\x1b[?25h") {
        ++frames;
      }
      at += reset.size();
    }
    for (const std::string_view start :
         {std::string_view("\x1b_Ga=T,"), std::string_view("\x1bP0;1;0q")}) {
      for (at = text.find(start); at != std::string::npos && at < safe_end;
           at = text.find(start, at + 1)) {
        ++frames;
      }
    }
    carry = text.substr(safe_end);
  }
};

// The program's resident memory now and at its peak, in MB.
struct Memory {
  double resident_mb = 0;
  double peak_mb = 0;
};

Memory memory_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  Memory memory;
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) {
      memory.resident_mb = std::stod(line.substr(6)) / 1024;
    } else if (line.starts_with("VmHWM:")) {
      memory.peak_mb = std::stod(line.substr(6)) / 1024;
    }
  }
  return memory;
}

int usage() {
  std::fputs(
      "Usage: kestra1-pty-sink [--relay] [--size COLUMNSxROWS] [--cell WIDTHxHEIGHT]"
      " [--seconds S] [--rate BYTES] [--flood] -- PROGRAM\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool relay = false;
  bool flood = false;
  int columns = 160;
  int rows = 60;
  int cell_width = 0;  // pixels; 0: the window's size in pixels is not told
  int cell_height = 0;
  double seconds = 10;
  double rate = 0;  // bytes a second; 0: as fast as it comes
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--relay") {
      relay = true;
    } else if (arg == "--flood") {
      flood = true;
    } else if (arg == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &columns, &rows) != 2) {
        return usage();
      }
    } else if (arg == "--cell" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &cell_width, &cell_height) != 2) {
        return usage();
      }
    } else if (arg == "--rate" && i + 1 < argc) {
      rate = std::atof(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--") {
      ++i;
      break;
    } else {
      return usage();
    }
  }
  if (i >= argc) {
    return usage();
  }

  termios outer_saved{};
  const bool outer_is_terminal = relay && ::tcgetattr(STDIN_FILENO, &outer_saved) == 0;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_xpixel = static_cast<unsigned short>(columns * cell_width);
  size.ws_ypixel = static_cast<unsigned short>(rows * cell_height);
  if (relay) {
    winsize outer{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &outer) == 0 && outer.ws_col > 0) {
      columns = outer.ws_col;
      rows = outer.ws_row;
      size = outer;  // the pixel size too
    }
  }
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (child == 0) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execv(argv[i], argv + i);
    ::_exit(127);
  }
  if (outer_is_terminal) {
    termios raw = outer_saved;
    cfmakeraw(&raw);
    raw.c_oflag |= OPOST;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  std::atomic<bool> flooding = false;
  std::thread flooder;
  Memory memory_at_start;
  Memory memory_at_end;
  FrameCounter counter;
  std::vector<char> buffer(1 << 20);
  long bytes_total = 0;
  int question_tail = 0;  // 1 after ESC, 2 after ESC [
  bool measuring = false;
  bool asked_to_end = false;
  long frames_at_start = 0;
  long bytes_at_start = 0;
  double cpu_at_start = 0;
  Clock::time_point window_start{};
  double window_seconds = 0;
  long window_frames = 0;
  long window_bytes = 0;
  double window_cpu = 0;
  double first_frame_ms = -1;
  const Clock::time_point started = Clock::now();
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {relay ? STDIN_FILENO : -1, POLLIN, 0}};
    ::poll(fds, 2, 10);
    if ((fds[1].revents & POLLIN) != 0) {
      const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
      if (n > 0 && ::write(master, buffer.data(), static_cast<std::size_t>(n)) < 0) {
        break;
      }
    }
    std::size_t allowed = buffer.size();
    if (rate > 0) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
      const double budget = rate * elapsed - static_cast<double>(bytes_total);
      allowed = budget < 1 ? 0 : std::min(allowed, static_cast<std::size_t>(budget));
    }
    if (allowed == 0) {
      ::usleep(500);
    } else if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t n = ::read(master, buffer.data(), allowed);
      if (n <= 0) {
        break;  // the program has ended
      }
      const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
      if (relay) {
        std::size_t done = 0;
        while (done < got.size()) {
          const ssize_t w = ::write(STDOUT_FILENO, got.data() + done, got.size() - done);
          if (w <= 0) {
            break;
          }
          done += static_cast<std::size_t>(w);
        }
      } else {
        // Every question answered, as a terminal does: the program waits
        // for the answers to its frames' questions. One may be split
        // between two reads.
        std::string reply;
        for (const char c : got) {
          if (question_tail == 2 && c == 'c') {
            reply += "\x1b[?62;22c";
          }
          question_tail = c == '\x1b' ? 1 : question_tail == 1 && c == '[' ? 2 : 0;
        }
        if (!reply.empty() && ::write(master, reply.data(), reply.size()) < 0) {
          break;
        }
      }
      counter.feed(got);
      bytes_total += n;
      if (first_frame_ms < 0 && counter.frames > 0) {
        first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
      }
    }
    const Clock::time_point now = Clock::now();
    // One second to settle, then the window.
    if (!measuring && !asked_to_end && now - started >= std::chrono::seconds(1)) {
      measuring = true;
      window_start = now;
      frames_at_start = counter.frames;
      bytes_at_start = bytes_total;
      cpu_at_start = cpu_seconds(child);
      memory_at_start = memory_of(child);
      if (flood) {
        flooding = true;
        flooder = std::thread([master, &flooding] {
          std::string unended;
          for (int n = 0; n < 2048; ++n) {
            unended += "\x1b_";
          }
          while (flooding && ::write(master, unended.data(), unended.size()) > 0) {
          }
        });
      }
    }
    if (measuring && now - window_start >= std::chrono::duration<double>(seconds)) {
      measuring = false;
      window_seconds = std::chrono::duration<double>(now - window_start).count();
      window_frames = counter.frames - frames_at_start;
      window_bytes = bytes_total - bytes_at_start;
      window_cpu = cpu_seconds(child) - cpu_at_start;
      memory_at_end = memory_of(child);
      flooding = false;
      asked_to_end = true;
      if (::write(master, "\x1b", 1) < 0) {  // Esc ends the program
        break;
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  flooding = false;
  if (flooder.joinable()) {
    ::close(master);  // a write still waiting ends
    flooder.join();
  }
  if (outer_is_terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &outer_saved);
  }
  if (window_seconds <= 0) {
    std::fprintf(stderr, "kestra1-pty-sink: the program ended before the window was over\n");
    return 1;
  }
  std::FILE* report = relay ? stderr : stdout;
  std::fprintf(report,
               "terminal %dx%d%s, %.1f s: %.2f frames/s, %.0f bytes/frame (mean), "
               "%.2f MB/s, CPU %.2f%% of one core, first frame after %.0f ms, exit %d\n",
               columns, rows, relay ? " (relayed)" : "", window_seconds,
               static_cast<double>(window_frames) / window_seconds,
               window_frames > 0 ? static_cast<double>(window_bytes) / window_frames : 0.0,
               static_cast<double>(window_bytes) / window_seconds / 1e6,
               100.0 * window_cpu / window_seconds, first_frame_ms,
               WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  if (flood) {
    std::fprintf(
        report,
        "flooded with ESC _: memory %.1f MB at the start, %.1f MB at the end, peak %.1f MB\n",
        memory_at_start.resident_mb, memory_at_end.resident_mb, memory_at_end.peak_mb);
  }
  return 0;
}
