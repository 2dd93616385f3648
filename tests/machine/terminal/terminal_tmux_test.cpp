// The program as a user meets it in tmux, with no desktop display: the
// screen tmux holds is read back and compared with the program's frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "frame_matching.h"
#include "machine/terminal/layout.h"
#include "screen_model.h"

namespace machine::terminal {
namespace {

using namespace std::chrono_literals;
using testing_support::ScreenModel;

const std::string program = KESTRA1_TERMINAL_PATH;
constexpr int frames_to_search = 1500;

// Returns all the command prints. The exit status is dropped and a pipe that cannot be opened
// gives an empty string, so callers judge by the text alone.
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
// side by side; the pane's shell records the terminal modes around the
// program and its exit code.
class TmuxPane {
 public:
  // The environment argument is pasted in after env's options, so it must have the form
  // NAME=value. The whole script stands in single quotes on the tmux command line and so must
  // contain none itself.
  TmuxPane(const std::string& test_name, int columns, int rows, const std::string& environment)
      : socket_("kestra1-" + test_name + "-" + std::to_string(::getpid())),
        folder_(std::filesystem::temp_directory_path() / socket_) {
    std::filesystem::create_directories(folder_);
    const std::string f = folder_.string();
    // Both desktop variables are removed so that the program finds no display to open a window on.
    // The closing sleep keeps the pane alive after the program ends; without it the session would
    // close and the final screen could not be captured.
    const std::string script = "stty -a > " + f + "/before; env -u DISPLAY -u WAYLAND_DISPLAY " +
                               environment + " " + program + "; echo $? > " + f +
                               "/code; stty -a > " + f + "/after; exec sleep 600";
    tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " '" +
         script + "'");
  }
  ~TmuxPane() {
    // The server goes first, since the pane's shell writes into the folder that is removed next.
    tmux("kill-server");
    std::filesystem::remove_all(folder_);
  }

  // The empty configuration file keeps the user's own tmux settings out of the test, and error
  // messages come back in the returned text.
  std::string tmux(const std::string& arguments) const {
    return run_command("tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>&1");
  }
  // The pane's screen with its colours, as lines.
  [[nodiscard]] std::string capture() const { return tmux("capture-pane -p -e -t 0"); }
  // Replays the captured text into a model of the same size, so that cells and colours can be
  // compared instead of escape sequences.
  [[nodiscard]] ScreenModel screen(int columns, int rows) const {
    ScreenModel model(columns, rows);
    std::string text = capture();
    std::string lines;
    for (const char c : text) {
      if (c == '\n') {
        // A bare line feed moves down without going back to the first column, so each line needs a
        // carriage return too.
        lines += "\r\n";  // tmux carries the colours on across lines
      } else {
        lines += c;
      }
    }
    model.feed(lines);
    return model;
  }
  // Looks every 50 ms until the limit. The capture includes colour escapes, so the text is found
  // only if no colour change falls inside it.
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
  // The program's exit code, once the shell has written it.
  bool wait_for_exit_code(int* code, std::chrono::milliseconds limit = 10s) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      // The script writes this file last, so the exit code is already complete when it appears.
      // The shell creates it before stty has filled it, which is what the pause below allows for.
      if (std::filesystem::exists(folder_ / "after")) {
        std::this_thread::sleep_for(50ms);  // written in full
        *code = std::stoi(read_file(folder_ / "code"));
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  [[nodiscard]] std::string modes_before() const { return read_file(folder_ / "before"); }
  [[nodiscard]] std::string modes_after() const { return read_file(folder_ / "after"); }

 private:
  std::string socket_;
  std::filesystem::path folder_;
};

// The UTF-8 bytes of U+2580, the upper half block. The tests take its presence to mean that the
// picture is up, and its absence to mean that the main screen is back.
constexpr char half_block[] = "\xE2\x96\x80";

// Compares one capture with the layout for the given size, so the size must be the pane's current
// one. The failure text comes from a second capture and may show a later frame than the one
// compared.
void expect_program_frames(const TmuxPane& pane, int columns, int rows) {
  const ScreenModel screen = pane.screen(columns, rows);
  const Layout layout = layout_for_terminal(columns, rows);
  EXPECT_TRUE(testing_support::only_picture_drawn(screen, layout));
  const auto shown =
      testing_support::frames_shown(screen, layout, ColourDepth::true_colour, frames_to_search);
  EXPECT_GT(shown.newer, 0) << pane.capture().substr(0, 400);
}

TEST(TerminalInTmux, ShowsTheProgramsFramesAndEndsOnEscWithTheModesAsBefore) {
  TmuxPane pane("frames", 160, 60, "COLORTERM=truecolor");
  ASSERT_TRUE(pane.wait_for_screen(half_block));
  std::this_thread::sleep_for(300ms);
  expect_program_frames(pane, 160, 60);
  pane.tmux("send-keys -t 0 Escape");
  int code = -1;
  ASSERT_TRUE(pane.wait_for_exit_code(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
  EXPECT_EQ(pane.capture().find(half_block), std::string::npos) << "back on the main screen";
}

TEST(TerminalInTmux, CtrlCIsAKeyThatLeavesItRunning) {
  TmuxPane pane("ctrl-c", 80, 30, "COLORTERM=truecolor");
  ASSERT_TRUE(pane.wait_for_screen(half_block));
  pane.tmux("send-keys -t 0 C-c");
  // Time for the key to take effect; had it ended the program, the exit code would turn up in the
  // short wait that follows.
  std::this_thread::sleep_for(400ms);
  int code = -1;
  EXPECT_FALSE(pane.wait_for_exit_code(&code, 100ms));
  // Two captures 100 ms apart must differ, which tells a running animation from a program that
  // merely has not exited.
  const std::string before = pane.capture();
  std::this_thread::sleep_for(100ms);
  EXPECT_NE(pane.capture(), before) << "still animating";
  pane.tmux("send-keys -t 0 Escape");
  ASSERT_TRUE(pane.wait_for_exit_code(&code));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
}

TEST(TerminalInTmux, ResizeRedrawsAtTheNewSize) {
  TmuxPane pane("resize", 160, 60, "COLORTERM=truecolor");
  ASSERT_TRUE(pane.wait_for_screen(half_block));
  pane.tmux("resize-window -t 0 -x 90 -y 25");
  std::this_thread::sleep_for(500ms);
  // The layout is worked out afresh for 90 x 25, so a picture still placed for 160 x 60 does not
  // pass.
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
  std::this_thread::sleep_for(400ms);
  pane.tmux("send-keys -t 0 x");
  int code = -1;
  ASSERT_TRUE(pane.wait_for_exit_code(&code));
  // The exit code is the number of the reported error, not the 0 of a run ended with Esc.
  EXPECT_EQ(code, 5);
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
}

}  // namespace
}  // namespace machine::terminal
