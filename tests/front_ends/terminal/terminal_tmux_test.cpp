// The program as a user meets it in tmux, with no desktop display: the
// screen tmux holds is read back and compared with the program's frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "frame_matching.h"
#include "front_ends/terminal/layout.h"
#include "machine/refresh_clock.h"
#include "screen_model.h"

namespace front_ends::terminal {
namespace {

using namespace std::chrono_literals;
using testing_support::ScreenModel;

const std::string program = KESTRA1_TERMINAL_PATH;
constexpr int frames_to_search = 1500;

std::string run_command(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, n);
    }
    ::pclose(pipe);
  }
  return output;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One tmux server of its own per test, on its own socket, so tests can run
// side by side; the pane's shell records the terminal modes, the pane's
// title and the window's name around the program, and its exit code.
struct PaneOptions {
  std::string environment;
  // The TERM tmux gives its panes: Debian's tmux has "screen" unless told.
  std::string default_terminal = "screen";
  // A client attached, through a tmux of its own that stands in for the
  // user's terminal, so that the pane's tmux knows what that takes (RGB).
  bool attached = false;
};

class TmuxPane {
 public:
  TmuxPane(const std::string& test_name, int columns, int rows, const std::string& environment)
      : TmuxPane(test_name, columns, rows, PaneOptions{environment}) {}
  TmuxPane(const std::string& test_name, int columns, int rows, const PaneOptions& options)
      : folder_(std::filesystem::temp_directory_path() /
                ("kestra1-" + test_name + "-" + std::to_string(::getpid()))),
        socket_((folder_ / "tmux").string()) {
    std::filesystem::create_directories(folder_);
    const std::string f = folder_.string();
    const std::string names = "tmux display-message -p \"#{pane_title}|#{window_name}\" > " + f;
    std::string script = "stty -a > " + f + "/before; " + names + "/names_before; ";
    if (options.attached) {
      // Until the client is there, tmux knows no terminal to draw on.
      script += "until [ -n \"$(tmux list-clients)\" ]; do sleep 0.05; done; ";
    }
    script += "env -u DISPLAY -u WAYLAND_DISPLAY " + options.environment + " " + program +
              "; echo $? > " + f + "/code; stty -a > " + f + "/after; " + names +
              "/names_after; exec sleep 600";
    tmux("start-server \\; set-option -g default-terminal " + options.default_terminal +
         " \\; set-option -g automatic-rename off \\; new-session -d -x " +
         std::to_string(columns) + " -y " + std::to_string(rows) + " '" + script + "'");
    if (options.attached) {
      run_command("tmux -S " + socket_ + "-outer -f /dev/null new-session -d -x " +
                  std::to_string(columns) + " -y " + std::to_string(rows + 1) +
                  " 'env -u TMUX tmux -S " + socket_ + " attach' 2>&1");
    }
  }
  ~TmuxPane() {
    run_command("tmux -S " + socket_ + "-outer kill-server 2>&1");
    tmux("kill-server");
    std::filesystem::remove_all(folder_);
  }

  std::string tmux(const std::string& arguments) const {
    return run_command("tmux -S " + socket_ + " -f /dev/null " + arguments + " 2>&1");
  }
  // The pane's screen with its colours, as lines.
  [[nodiscard]] std::string capture() const { return tmux("capture-pane -p -e -t 0"); }
  [[nodiscard]] ScreenModel screen(int columns, int rows) const {
    ScreenModel model(columns, rows);
    // With the spaces at the lines' ends, which the picture's cells may be.
    std::string text = tmux("capture-pane -p -e -N -t 0");
    std::string lines;
    for (const char c : text) {
      if (c == '\n') {
        lines += "\r\n";  // tmux carries the colours on across lines
      } else {
        lines += c;
      }
    }
    model.feed(lines);
    return model;
  }
  bool wait_for_screen(const std::string& text, std::chrono::milliseconds limit = 10s) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (capture().find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The program's exit code, once the shell has written it and the modes
  // after: the names' line, written last, is there whole.
  bool wait_for_exit_code(int* code, std::chrono::milliseconds limit = 10s) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string last = read_file(folder_ / "names_after");
      if (!last.empty() && last.back() == '\n') {
        *code = std::stoi(read_file(folder_ / "code"));
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Until the screen is no longer TEXT, or LIMIT is up.
  bool wait_for_change(const std::string& text, std::chrono::milliseconds limit = 10s) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (capture() != text) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Until the pane's terminal is in raw mode, as the key wait puts it just
  // before it flushes what came earlier and reads its key.
  bool wait_for_key_wait(std::chrono::milliseconds limit = 10s) const {
    std::string tty = tmux("display-message -p -t 0 '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') {
      tty.pop_back();
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (run_command("stty -F " + tty + " -a 2>&1").find("-icanon") != std::string::npos) {
        std::this_thread::sleep_for(50ms);  // the flush, which follows at once
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // The most frames the program can have made since the pane started (two
  // seconds more, for the start's rounding), and never fewer than the
  // search took before.
  [[nodiscard]] int frames_reached() const {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return std::max(frames_to_search, static_cast<int>(machine::refresh_hz * (seconds + 2)));
  }
  [[nodiscard]] std::string modes_before() const { return read_file(folder_ / "before"); }
  [[nodiscard]] std::string modes_after() const { return read_file(folder_ / "after"); }
  // The pane's title and the window's name, "title|name".
  [[nodiscard]] std::string names_before() const { return read_file(folder_ / "names_before"); }
  [[nodiscard]] std::string names_after() const { return read_file(folder_ / "names_after"); }
  [[nodiscard]] std::string names_now() const {
    return tmux("display-message -p -t 0 '#{pane_title}|#{window_name}'");
  }

 private:
  std::filesystem::path folder_;
  std::string socket_;  // in the test's own folder, gone with it
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

constexpr char half_block[] = "\xE2\x96\x80";

// Waits, up to a generous limit, for a screen that is the picture alone and
// shows a frame of the program, then checks that it is. The program keeps
// to its refresh grid however late it runs, so the frames searched are
// those it can have reached since the pane started, and a loaded machine
// only makes the search longer.
void expect_program_frames(const TmuxPane& pane, int columns, int rows,
                           ColourDepth depth = ColourDepth::true_colour) {
  const Layout layout = layout_for_terminal(columns, rows);
  // Each look searches every frame so far, which takes a while with the
  // sanitizers: the last look is the one checked.
  bool only_picture = false;
  testing_support::FramesShown shown;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  do {
    const int reached = pane.frames_reached();
    const ScreenModel screen = pane.screen(columns, rows);
    only_picture = testing_support::only_picture_drawn(screen, layout);
    shown = only_picture ? testing_support::frames_shown(screen, layout, depth, reached)
                         : testing_support::FramesShown{};
    if (only_picture && shown.newer > 0) {
      break;
    }
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_TRUE(only_picture);
  EXPECT_GT(shown.newer, 0) << pane.capture().substr(0, 400);
}

TEST(TerminalInTmux, ShowsTheProgramsFramesAndEndsOnEscWithTheModesAsBefore) {
  TmuxPane pane("frames", 160, 60, "COLORTERM=truecolor");
  ASSERT_TRUE(pane.wait_for_screen(half_block));
  expect_program_frames(pane, 160, 60);
  pane.tmux("send-keys -t 0 Escape");
  int code = -1;
  ASSERT_TRUE(pane.wait_for_exit_code(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
  EXPECT_EQ(pane.capture().find(half_block), std::string::npos) << "back on the main screen";
}

// tmux takes an APC string as the pane's title: no question of the
// program's may leave one, whichever TERM tmux gives the pane and whether
// tmux is known by TMUX or only by its answer to XTVERSION. The picture is
// cells in the colours tmux carries: its 256 without a client that takes
// more, 24-bit colour where COLORTERM or tmux says the terminal takes it.
struct TmuxCase {
  const char* name;
  PaneOptions options;
  const char* colour;  // what the cells' colours are written with
};

class TmuxTitle : public testing::TestWithParam<TmuxCase> {};

TEST_P(TmuxTitle, StaysAsItWasAndThePictureTakesTheColoursTmuxCarries) {
  const TmuxCase& c = GetParam();
  TmuxPane pane(c.name, 100, 40, c.options);
  ASSERT_TRUE(pane.wait_for_screen(half_block, 20s));
  expect_program_frames(
      pane, 100, 40,
      std::string_view(c.colour) == "38;2;" ? ColourDepth::true_colour : ColourDepth::palette_256);
  const std::string before = pane.names_before();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(pane.names_now(), before) << "during the run";
  const std::string screen = pane.capture();
  EXPECT_NE(screen.find(c.colour), std::string::npos) << screen.substr(0, 300);
  pane.tmux("send-keys -t 0 Escape");
  int code = -1;
  ASSERT_TRUE(pane.wait_for_exit_code(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(pane.names_after(), before) << "after the run";
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
  EXPECT_EQ(pane.capture().find(half_block), std::string::npos) << "back on the main screen";
}

INSTANTIATE_TEST_SUITE_P(
    Panes, TmuxTitle,
    testing::Values(
        TmuxCase{"screen", PaneOptions{"-u COLORTERM", "screen", false}, "38;5;"},
        TmuxCase{"tmux_256color", PaneOptions{"-u COLORTERM", "tmux-256color", false}, "38;5;"},
        TmuxCase{"known_by_its_version", PaneOptions{"-u COLORTERM -u TMUX", "screen", false},
                 "38;5;"},
        TmuxCase{"known_by_its_version_256color",
                 PaneOptions{"-u COLORTERM -u TMUX", "tmux-256color", false}, "38;5;"},
        TmuxCase{"colorterm", PaneOptions{"COLORTERM=truecolor", "tmux-256color", false}, "38;2;"},
        TmuxCase{"client_with_rgb", PaneOptions{"-u COLORTERM", "screen", true}, "38;2;"},
        TmuxCase{"client_with_rgb_256color", PaneOptions{"-u COLORTERM", "tmux-256color", true},
                 "38;2;"}),
    [](const testing::TestParamInfo<TmuxCase>& named) { return std::string(named.param.name); });

TEST(TerminalInTmux, CtrlCIsAKeyThatLeavesItRunning) {
  TmuxPane pane("ctrl-c", 80, 30, "COLORTERM=truecolor");
  ASSERT_TRUE(pane.wait_for_screen(half_block));
  pane.tmux("send-keys -t 0 C-c");
  std::this_thread::sleep_for(400ms);
  int code = -1;
  EXPECT_FALSE(pane.wait_for_exit_code(&code, 100ms));
  EXPECT_TRUE(pane.wait_for_change(pane.capture())) << "still animating";
  pane.tmux("send-keys -t 0 Escape");
  ASSERT_TRUE(pane.wait_for_exit_code(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
}

TEST(TerminalInTmux, ResizeRedrawsAtTheNewSize) {
  TmuxPane pane("resize", 160, 60, "COLORTERM=truecolor");
  ASSERT_TRUE(pane.wait_for_screen(half_block));
  pane.tmux("resize-window -t 0 -x 90 -y 25");
  expect_program_frames(pane, 90, 25);
  pane.tmux("send-keys -t 0 Escape");
  int code = -1;
  ASSERT_TRUE(pane.wait_for_exit_code(&code));
  EXPECT_EQ(code, 0);
}

TEST(TerminalInTmux, DumbTerminalGetsTheError5Report) {
  TmuxPane pane("dumb", 80, 24, "TERM=dumb");
  ASSERT_TRUE(pane.wait_for_screen("Hit any key to return to system"));
  EXPECT_NE(pane.capture().find("Illegal function call in module KESTRA1  at address "),
            std::string::npos);
  // Keys before the wait are flushed: the key goes once it waits.
  ASSERT_TRUE(pane.wait_for_key_wait());
  pane.tmux("send-keys -t 0 x");
  int code = -1;
  ASSERT_TRUE(pane.wait_for_exit_code(&code));
  EXPECT_EQ(code, 5);
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
}

}  // namespace
}  // namespace front_ends::terminal
