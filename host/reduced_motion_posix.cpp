#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "host/reduced_motion.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX names it only here

namespace host {

namespace {

// KDE writes its settings to kdeglobals in the user's configuration
// directory.
std::string kdeglobals_text() {
  std::string path;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (config != nullptr && config[0] == '/') {
    path = std::string(config) + "/kdeglobals";
  } else if (home != nullptr && home[0] != '\0') {
    path = std::string(home) + "/.config/kdeglobals";
  } else {
    return {};
  }
  std::ifstream file(path, std::ios::binary);
  constexpr std::streamsize most = 1 << 20;  // far more than any kdeglobals
  std::string text(static_cast<std::size_t>(most), '\0');
  file.read(text.data(), most);
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

// GNOME's settings live in dconf, whose reading is GSettings' own: the
// gsettings program reads them as every GNOME program does, whatever
// back-end the session uses. Where it is missing, slow or has no such key,
// the animations are taken as they are.
std::string gsettings_output() {
  constexpr auto most_wait = std::chrono::seconds(1);
  std::array<int, 2> pipe_ends{};
  if (::pipe2(pipe_ends.data(), O_CLOEXEC) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::array<char*, 5> argv{const_cast<char*>("gsettings"), const_cast<char*>("get"),
                            const_cast<char*>("org.gnome.desktop.interface"),
                            const_cast<char*>("enable-animations"), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, "gsettings", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[1]);
  std::string output;
  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + most_wait;
    bool ended = false;
    while (!ended && output.size() < 4096) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd readable{pipe_ends[0], POLLIN, 0};
      if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0) {
        ::kill(child, SIGKILL);
        output.clear();
        break;
      }
      std::array<char, 256> piece{};
      const ssize_t got = ::read(pipe_ends[0], piece.data(), piece.size());
      if (got < 0 && errno == EINTR) {
        continue;
      }
      ended = got <= 0;
      if (got > 0) {
        output.append(piece.data(), static_cast<std::size_t>(got));
      }
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      output.clear();
    }
  }
  ::close(pipe_ends[0]);
  return output;
}

}  // namespace

std::string reduced_motion_setting() {
  if (kde_animations_off(kdeglobals_text())) {
    return "KDE's AnimationDurationFactor is 0";
  }
  if (gsettings_animations_off(gsettings_output())) {
    return "GNOME's enable-animations is off";
  }
  return {};
}

}  // namespace host
