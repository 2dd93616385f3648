/*
 * Tells from environment values whether tmux may be the terminal, and asks tmux itself whether the
 * terminal behind it takes 24-bit colour. The query runs a tmux client as a child, gathers its
 * standard output through a pipe until end of file or the deadline, then hands the text to the
 * list parser. If the child cannot be started the text stays empty, which the parser reads as no
 * RGB.
 */
#include "front_ends/terminal/tmux_features.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "front_ends/terminal/terminal_writer.h"

extern char** environ;

namespace front_ends::terminal {

bool inside_tmux(const char* tmux_variable) {
  return tmux_variable != nullptr && *tmux_variable != '\0';
}

bool may_be_tmux(const char* tmux_variable, const char* term) {
  const std::string_view name = term != nullptr ? term : "";
  return inside_tmux(tmux_variable) || name.starts_with("tmux") || name.starts_with("screen");
}

bool features_have_rgb(std::string_view features) {
  while (!features.empty()) {
    // Items are compared whole: "256,RGB,title" gives end 3, drops four characters, then matches
    // "RGB". The newline also separates, so an item ending the line still matches.
    const std::size_t end = std::min(features.find_first_of(",\n"), features.size());
    if (features.substr(0, end) == "RGB") {
      return true;
    }
    features.remove_prefix(std::min(end + 1, features.size()));
  }
  return false;
}

bool tmux_terminal_has_rgb(machine::Nanoseconds deadline, machine::HostClock& clock) {
  int pipe_ends[2];
  // Close-on-exec keeps the pipe's own descriptors out of the child; the copy made on its standard
  // output stays open.
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child starts with the signals' default actions and none blocked,
  // whatever the program has set up meanwhile.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char program[] = "tmux";
  char command[] = "display-message";
  char print[] = "-p";
  char format[] = "#{client_termfeatures}";
  char* arguments[] = {program, command, print, format, nullptr};
  pid_t child = -1;
  const bool started =
      ::posix_spawnp(&child, program, &actions, &attributes, arguments, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_ends[1]);
  std::string features;
  if (started) {
    bool ended = false;
    while (!ended) {
      const TerminalWait waited = wait_for_terminal(pipe_ends[0], POLLIN, deadline, clock);
      // Checked before each read of at most 256 bytes, so the text never exceeds 4352.
      if (features.size() > 4096 || waited == TerminalWait::timed_out) {
        break;  // no answer in time, or no answer of tmux's
      }
      if (waited == TerminalWait::interrupted) {
        continue;
      }
      char buffer[256];
      const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      // End of file can arrive only because the parent has closed its own write end.
      ended = n <= 0;
      features.append(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    // Without the kill, waiting for a child that is still running could outlast the deadline.
    if (!ended) {
      ::kill(child, SIGKILL);
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(pipe_ends[0]);
  return features_have_rgb(features);
}

}  // namespace front_ends::terminal
