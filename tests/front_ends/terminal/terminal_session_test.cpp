// The program in a pseudo-terminal, with no desktop display: what the user
// sees, the keys and signals it takes, and the terminal it leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "frame_matching.h"
#include "front_ends/terminal/answer_window.h"
#include "front_ends/terminal/layout.h"
#include "front_ends/terminal/pixel_layout.h"
#include "kitty_objects.h"
#include "machine/refresh_clock.h"
#include "pty_session.h"
#include "screen_model.h"
#include "tests/support/process.h"

namespace front_ends::terminal {
namespace {

using namespace std::chrono_literals;
using testing_support::PtyOptions;
using testing_support::PtySession;
using testing_support::ScreenModel;

const std::string program = KESTRA1_TERMINAL_PATH;
const std::string error_probe = KESTRA1_TERMINAL_ERROR_PROBE_PATH;
const std::string job_control = KESTRA1_JOB_CONTROL_STAND_IN_PATH;
constexpr char half_block[] = "\xE2\x96\x80";
constexpr int frames_to_search = 1500;

// The program is started and has drawn its first frame.
struct Started {
  explicit Started(const PtyOptions& chosen = {}, const std::string& path = program)
      : Started(std::vector<std::string>{path}, chosen) {}
  Started(const std::vector<std::string>& argv, const PtyOptions& chosen)
      : session(argv, chosen), options(chosen) {
    before = session.initial_modes();
    drawn = session.read_until(half_block);
  }
  PtySession session;
  PtyOptions options;
  termios before{};
  bool drawn = false;
};

ScreenModel screen_after(const PtySession& session, int columns, int rows, std::size_t from = 0) {
  ScreenModel screen(columns, rows);
  screen.feed(std::string_view(session.output()).substr(from));
  return screen;
}

// The screen as the last frame drawn whole left it: Esc cuts the frame it
// comes in short.
ScreenModel screen_of_last_whole_frame(const PtySession& session, int columns, int rows,
                                       std::size_t from = 0) {
  const std::string_view out = session.output();
  const std::size_t end = out.rfind("\x1b[0m\x1b[c");
  ScreenModel screen(columns, rows);
  screen.feed(out.substr(from, end == std::string_view::npos ? out.npos : end + 4 - from));
  return screen;
}

// Main screen, cursor shown, colours reset, keyboard protocol popped and
// the modes as at start.
void expect_terminal_given_back(const Started& run) {
  EXPECT_TRUE(testing_support::same_modes(run.before, run.session.modes()))
      << "before: " << testing_support::describe_modes(run.before)
      << "\nafter:  " << testing_support::describe_modes(run.session.modes());
  const ScreenModel screen = screen_after(run.session, run.options.columns, run.options.rows);
  EXPECT_FALSE(screen.alternate_screen);
  EXPECT_FALSE(screen.cursor_hidden);
  EXPECT_EQ(screen.kitty_keyboard_depth, 0);
  EXPECT_EQ(screen.foreground, 0u);
  EXPECT_EQ(screen.background, 0u);
}

TEST(TerminalSession, EscEndsWithCodeZeroAfterShowingTheProgramsFrames) {
  Started run;
  ASSERT_TRUE(run.drawn) << run.session.output().substr(0, 200);
  run.session.read_for(200ms);
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
  // What was on the alternate screen at the end is a frame of the program,
  // in 24-bit colour, filling the 4:3 picture.
  EXPECT_TRUE(screen_after(run.session, 160, 60).unknown_sequences.empty());
  const ScreenModel screen = screen_of_last_whole_frame(run.session, 160, 60);
  const Layout layout = layout_for_terminal(160, 60);
  EXPECT_GT(
      testing_support::matching_frame(screen, layout, ColourDepth::true_colour, frames_to_search),
      0);
}

TEST(TerminalSession, UsesThe256ColourPaletteWithoutTrueColour) {
  PtyOptions options;
  options.columns = 100;
  options.rows = 40;
  options.environment = {{"TERM", "xterm-256color"}};
  Started run(options);
  ASSERT_TRUE(run.drawn);
  ASSERT_TRUE(run.session.read_until("\x1b[0m\x1b[c"));
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  EXPECT_EQ(run.session.output().find("38;2;"), std::string::npos);
  EXPECT_NE(run.session.output().find("38;5;"), std::string::npos);
  const ScreenModel screen = screen_of_last_whole_frame(run.session, 100, 40);
  const Layout layout = layout_for_terminal(100, 40);
  EXPECT_TRUE(testing_support::only_picture_drawn(screen, layout));
  EXPECT_GT(
      testing_support::matching_frame(screen, layout, ColourDepth::palette_256, frames_to_search),
      0);
}

// --calm: after a few seconds the frame drawn is past the first (the
// picture moves), yet none that the calm pace, 35.043 a second, could not
// have reached since the start; at its own pace it would be twice as far. A
// loaded machine only lowers the frame.
TEST(TerminalSession, CalmDrawsTheSameFramesAtHalfThePace) {
  const auto start = std::chrono::steady_clock::now();
  Started run({program, "--calm"}, PtyOptions{});
  ASSERT_TRUE(run.drawn);
  run.session.read_for(4s);
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.session.exit_code(), 0);
  const int frame = testing_support::matching_frame(
      screen_of_last_whole_frame(run.session, 160, 60), layout_for_terminal(160, 60),
      ColourDepth::true_colour, frames_to_search);
  EXPECT_GT(frame, 1);
  EXPECT_LE(frame, static_cast<int>(machine::refresh_hz / 2 * seconds) + 1);
}

TEST(TerminalSession, ATerminalThatFallsBehindGetsTheCurrentFrameNotABacklog) {
  Started run;
  ASSERT_TRUE(run.drawn);
  run.session.read_for(200ms);
  // The last whole frame the terminal had before it stopped reading.
  const std::size_t paused = run.session.output().size();
  const std::size_t last_end = run.session.output().rfind("\x1b[0m", paused - 1);
  ASSERT_NE(last_end, std::string::npos);
  ScreenModel before(160, 60);
  before.feed(std::string_view(run.session.output()).substr(0, last_end + 4));
  const int last_frame = testing_support::matching_frame(
      before, layout_for_terminal(160, 60), ColourDepth::true_colour, frames_to_search);
  ASSERT_GT(last_frame, 0);
  // The terminal stops reading for a while, then reads again: long enough
  // for the program to make frames past what a backlog would give. Under
  // an emulator, on a loaded machine, it has been seen to make only two in
  // two seconds.
#ifdef KESTRA1_TESTS_UNDER_EMULATOR
  std::this_thread::sleep_for(10s);
#else
  std::this_thread::sleep_for(2s);
#endif
  const std::size_t resumed = run.session.output().size();
  // Two old frame ends can come first: one still in the pseudo-terminal's
  // own buffer, and the one the program had begun before the pause. The
  // frame after them is the first made since.
  std::size_t old_end = resumed;
  for (int old_frames = 0; old_frames < 2; ++old_frames) {
    ASSERT_TRUE(run.session.read_until("\x1b[0m\x1b[", old_end));
    old_end = run.session.output().find("\x1b[0m\x1b[", old_end) + 4;
  }
  ASSERT_TRUE(run.session.read_until("\x1b[0m", old_end + 1));
  const std::size_t fresh_end = run.session.output().find("\x1b[0m", old_end + 1) + 4;
  ScreenModel screen(160, 60);
  screen.feed(std::string_view(run.session.output()).substr(0, fresh_end));
  const int frame = testing_support::matching_frame(screen, layout_for_terminal(160, 60),
                                                    ColourDepth::true_colour, frames_to_search);
  ASSERT_GT(frame, 0);
  // Queued frames would follow on from the last one read: the two old ends
  // above are the frames after it, and a program that waited for the
  // terminal would show the one after those. The current one is some 140
  // later (two seconds at 70 a second); a starved build on a loaded machine
  // has been seen to make only 8 in the two seconds (and under an emulator
  // two), so the floor is the first frame a backlog could not give.
  EXPECT_GT(frame, last_frame + 4) << "the last frame before the pause was " << last_frame;
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
}

// A terminal that floods the program with the starts of replies that never
// end, as fast as the program takes them: frame after frame still comes (each
// cell frame ends with the colours reset), and Esc still ends it.
TEST(TerminalSession, AFloodOfUnendedRepliesHoldsUpNeitherThePictureNorEsc) {
  Started run;
  ASSERT_TRUE(run.drawn);
  std::string flood;
  for (int i = 0; i < 2048; ++i) {
    flood += "\x1b_";
  }
  std::atomic<bool> flooding = true;
  std::thread flooder([&] {
    while (flooding) {
      run.session.type(flood);
    }
  });
  for (int frame = 0; frame < 20; ++frame) {
    const std::size_t mark = run.session.output().size();
    if (!run.session.read_until("\x1b[0m", mark, 2s)) {
      ADD_FAILURE() << "no frame while flooded, after " << frame;
      break;
    }
  }
  flooding = false;
  flooder.join();
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
}

TEST(TerminalSession, InterruptKeysAndSignalsLeaveItRunning) {
  Started run;
  ASSERT_TRUE(run.drawn);
  run.session.type("\x03");  // Ctrl-C
  run.session.type("\x1c");  // Ctrl-backslash
  run.session.type("\x1a");  // Ctrl-Z
  run.session.signal(SIGINT);
  run.session.signal(SIGQUIT);
  run.session.read_for(300ms);
  ASSERT_TRUE(run.session.running());
  // Still drawing.
  const std::size_t mark = run.session.output().size();
  EXPECT_TRUE(run.session.read_until(half_block, mark, 2s));
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, EndsNormallyWithTheTerminalGivenBack) {
  Started run;
  ASSERT_TRUE(run.drawn);
  run.session.signal(GetParam());
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::Values(SIGTERM, SIGHUP));

class FatalSignal : public testing::TestWithParam<int> {};

TEST_P(FatalSignal, GivesTheTerminalBackThenDiesOfIt) {
  Started run;
  ASSERT_TRUE(run.drawn);
  run.session.signal(GetParam());
  ASSERT_TRUE(run.session.wait_for_exit());
  if (run.session.exit_signal() == 0) {
    // A sanitizer that handles the signal itself reports it and exits.
    EXPECT_NE(run.session.exit_code(), 0);
  } else {
    EXPECT_EQ(run.session.exit_signal(), GetParam());
  }
  expect_terminal_given_back(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal, testing::Values(SIGSEGV, SIGABRT, SIGUSR1));

TEST(TerminalSession, AStopGivesTheTerminalBackAndTheContinueBringsThePictureBack) {
  Started run;
  ASSERT_TRUE(run.drawn);
  // Nothing here can continue a stopped program, so the kernel discards the
  // stop itself; the program gives the terminal back all the same and takes
  // it again at once.
  const std::size_t mark = run.session.output().size();
  run.session.signal(SIGTSTP);
  ASSERT_TRUE(run.session.read_until("\x1b[?1049l", mark));
  const std::size_t left = run.session.output().find("\x1b[?1049l", mark);
  ASSERT_TRUE(run.session.read_until("\x1b[?1049h", left));
  const std::size_t back = run.session.output().find("\x1b[?1049h", left);
  EXPECT_TRUE(run.session.read_until(half_block, back));
  // Between the two, nothing of a frame.
  EXPECT_EQ(run.session.output().substr(left, back - left).find(half_block), std::string::npos);
  ASSERT_TRUE(run.session.running());
  // A stop by SIGSTOP cannot be seen coming; on SIGCONT the picture is
  // drawn again whole.
  run.session.signal(SIGSTOP);
  run.session.read_for(100ms);
  const std::size_t stopped = run.session.output().size();
  run.session.signal(SIGCONT);
  ASSERT_TRUE(run.session.read_until("\x1b[?1049h", stopped));
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
}

// Under a shell's job control, as a user's Ctrl-Z and fg would (the Ctrl-Z
// here from outside: in raw mode it is only a key).
TEST(TerminalSession, ManyStopsAndContinuesLeaveThePictureFlowingAndEscEndingIt) {
  Started run({job_control, program}, PtyOptions{});
  ASSERT_TRUE(run.drawn);
  for (int cycle = 1; cycle <= 20; ++cycle) {
    SCOPED_TRACE(cycle);
    const std::size_t mark = run.session.output().size();
    const pid_t job = run.session.foreground_group();
    ASSERT_NE(job, run.session.pid()) << "the program is the foreground job";
    ::kill(-job, SIGTSTP);
    ASSERT_TRUE(run.session.read_until("\x1b[?1049l", mark));
    const std::size_t left = run.session.output().find("\x1b[?1049l", mark);
    // Stopped once the shell has the terminal again.
    for (int tries = 0; tries < 1000 && run.session.foreground_group() != run.session.pid();
         ++tries) {
      run.session.read_for(2ms);
    }
    ASSERT_EQ(run.session.foreground_group(), run.session.pid());
    EXPECT_TRUE(testing_support::same_modes(run.before, run.session.modes()))
        << "stopped with the terminal's own modes";
    run.session.signal(SIGUSR1);  // fg
    ASSERT_TRUE(run.session.read_until("\x1b[?1049h", left));
    const std::size_t back = run.session.output().find("\x1b[?1049h", left);
    ASSERT_TRUE(run.session.read_until(half_block, back));
  }
  // The picture flows on: frame after frame keeps arriving.
  for (int i = 0; i < 3; ++i) {
    const std::size_t mark = run.session.output().size();
    ASSERT_TRUE(run.session.read_until(half_block, mark, 2s));
  }
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
}

// A signal ignored when the program started stays ignored while it runs,
// whatever it would otherwise do: nothing is given back, nothing ends.
class SignalIgnoredAtStart : public testing::TestWithParam<int> {};

TEST_P(SignalIgnoredAtStart, ChangesNothing) {
  PtyOptions options;
  options.ignored_signals = {GetParam()};
  Started run(options);
  ASSERT_TRUE(run.drawn);
  const std::size_t mark = run.session.output().size();
  run.session.signal(GetParam());
  run.session.read_for(300ms);
  ASSERT_TRUE(run.session.running());
  EXPECT_EQ(run.session.output().find("\x1b[?1049l", mark), std::string::npos)
      << "the terminal was given back";
  const std::size_t later = run.session.output().size();
  EXPECT_TRUE(run.session.read_until(half_block, later, 2s)) << "the picture stopped";
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalIgnoredAtStart, testing::Values(SIGPIPE, SIGHUP),
                         [](const testing::TestParamInfo<int>& named) {
                           return std::string(named.param == SIGPIPE ? "SIGPIPE" : "SIGHUP");
                         });

TEST(TerminalSession, KittyKeyboardGivesTheEscReleaseAndIsPoppedAtTheEnd) {
  PtyOptions options;
  options.kitty_keyboard = true;
  Started run(options);
  ASSERT_TRUE(run.drawn);
  const std::string& out = run.session.output();
  const std::size_t push = out.find("\x1b[>11u");
  ASSERT_NE(push, std::string::npos);
  EXPECT_LT(out.find("\x1b[?1049h"), push) << "asked for on the alternate screen";
  // Pressed and released within one frame: the port holds the break code
  // at the test, so the animation goes on.
  run.session.type("\x1b[27u\x1b[27;1:3u");
  run.session.read_for(400ms);
  ASSERT_TRUE(run.session.running());
  // Held down: ends.
  run.session.type("\x1b[27u");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
  EXPECT_LT(out.rfind("\x1b[<u"), out.rfind("\x1b[?1049l")) << "popped on the alternate screen";
}

TEST(TerminalSession, PlainTerminalGetsNoKeyboardProtocolRequest) {
  Started run;
  ASSERT_TRUE(run.drawn);
  run.session.type("q\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.output().find("\x1b[>11u"), std::string::npos);
  EXPECT_EQ(run.session.output().find("\x1b[<u"), std::string::npos);
}

TEST(TerminalSession, ResizeClearsAndRedrawsAtTheNewSize) {
  Started run;
  ASSERT_TRUE(run.drawn);
  struct Size {
    int columns;
    int rows;
  };
  // Smaller, too small for a picture, larger again.
  for (const Size size : {Size{80, 24}, Size{40, 5}, Size{12, 20}, Size{50, 30}}) {
    SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
    const std::size_t mark = run.session.output().size();
    run.session.resize(size.columns, size.rows);
    ASSERT_TRUE(run.session.read_until("\x1b[2J", mark));
    const Layout layout = layout_for_terminal(size.columns, size.rows);
    if (!layout.fits) {
      // The notice, as much of it as the width shows, on the first line.
      const std::string shown = std::string(too_small_notice).substr(0, size.columns);
      ASSERT_TRUE(run.session.read_until(shown, mark));
      run.session.read_for(200ms);
      const std::size_t notice = run.session.output().find(shown, mark);
      EXPECT_EQ(run.session.output().find(half_block, notice), std::string::npos);
      ASSERT_TRUE(run.session.running());
      const ScreenModel screen =
          screen_after(run.session, size.columns, size.rows, run.session.output().rfind("\x1b[2J"));
      std::string line;
      for (int c = 0; c < size.columns; ++c) {
        line += screen.cell(0, c).text;
      }
      EXPECT_EQ(line, shown);
      EXPECT_EQ(screen.cell(1, 0).text, "");
    } else {
      ASSERT_TRUE(run.session.read_until(half_block, mark));
    }
  }
  run.session.read_for(200ms);
  const std::size_t clear = run.session.output().rfind("\x1b[2J");
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  const ScreenModel screen = screen_of_last_whole_frame(run.session, 50, 30, clear);
  const Layout layout = layout_for_terminal(50, 30);
  EXPECT_TRUE(testing_support::only_picture_drawn(screen, layout));
  EXPECT_GT(
      testing_support::matching_frame(screen, layout, ColourDepth::true_colour, frames_to_search),
      0);
}

TEST(TerminalSession, RunTimeErrorReportsWaitsForAKeyAndGivesTheTerminalBack) {
  Started run({}, error_probe);
  ASSERT_TRUE(run.drawn);
  ASSERT_TRUE(run.session.read_until("Hit any key to return to system"));
  EXPECT_NE(run.session.output().find("Overflow in module KESTRA1  at address 1234:5678\r"),
            std::string::npos);
  ASSERT_TRUE(run.session.running());
  // The wait empties what was typed before it, after a short pause.
  run.session.read_for(500ms);
  run.session.type("x");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 6) << "the error's number";
  expect_terminal_given_back(run);
}

class NoColourTerminal : public testing::TestWithParam<const char*> {};

TEST_P(NoColourTerminal, GivesTheError5ReportAndTouchesNothing) {
  PtyOptions options;
  if (GetParam() != nullptr) {
    options.environment = {{"TERM", GetParam()}, {"COLORTERM", "truecolor"}};
  } else {
    options.environment = {{"COLORTERM", "truecolor"}};
    options.unset = {"TERM"};
  }
  PtySession session({program}, options);
  const termios before = session.initial_modes();
  ASSERT_TRUE(session.read_until("Hit any key to return to system"));
  EXPECT_NE(session.output().find("\r\nIllegal function call in module KESTRA1  at address "),
            std::string::npos);
  EXPECT_EQ(session.output().find("\x1b["), std::string::npos) << "no escape sequence at all";
  session.read_for(500ms);
  session.type("x");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 5);
  EXPECT_TRUE(testing_support::same_modes(before, session.modes()));
}

INSTANTIATE_TEST_SUITE_P(Term, NoColourTerminal, testing::Values("dumb", "", nullptr));

TEST(TerminalSession, OutputNotATerminalGivesTheError5ReportWithoutWaiting) {
  const auto result = test_support::run_process({program});
  EXPECT_EQ(result.exit_status, 5);
  EXPECT_EQ(
      result.standard_output.rfind("\r\nIllegal function call in module KESTRA1  at address ", 0),
      0u)
      << result.standard_output;
  EXPECT_EQ(result.standard_output.find("Hit any key"), std::string::npos);
}

}  // namespace
}  // namespace front_ends::terminal

namespace front_ends::terminal {
namespace {

using namespace std::chrono_literals;
using testing_support::PtyOptions;
using testing_support::PtySession;

// The 256 colours as a terminal reports them, each in a reply of its own.
std::string palette_answer(const std::string& colour = "rgb:1212/3434/5656") {
  std::string answer;
  for (int i = 0; i < 256; ++i) {
    answer.append("\x1b]4;").append(std::to_string(i)).append(";").append(colour).append("\x1b\\");
  }
  return answer;
}

// Answered as xterm as a VT340 answers, Esc bytes and letters in every
// reply: the picture is sixel, and nothing of the answers is a key (an Esc
// among them would end the program).
TEST(TerminalSession, AnsweredAsASixelTerminalDrawsSixelAndTakesNoAnswerAsAKey) {
  PtyOptions options;
  options.environment.erase("COLORTERM");
  options.unset = {"COLORTERM", "KESTRA1_TERMINAL"};
  options.start_up_answers =
      "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;256S\x1b[?1070;1$y" + palette_answer();
  options.device_attributes = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
  PtySession session({KESTRA1_TERMINAL_PATH}, options);
  ASSERT_TRUE(session.read_until("\x1bP0;1;0q"));
  session.read_for(500ms);
  ASSERT_TRUE(session.running());
  session.type("\x1b");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
  const std::string& out = session.output();
  // Shared registers for the run, private again at the end, on the
  // alternate screen still.
  EXPECT_NE(out.find("\x1b[?1070l"), std::string::npos);
  EXPECT_LT(out.rfind("\x1b[?1070h"), out.rfind("\x1b[?1049l"));
  EXPECT_GT(out.rfind("\x1b[?1070h"), out.rfind("\x1bP0;1;0q"));
  EXPECT_EQ(out.find("\x1b]4;0;rgb:"), std::string::npos) << "sixel leaves the palette alone";
}

// A terminal that reports its 256 colours and has no 24-bit colour gets
// them redefined to the DAC's, and the reported ones back at the end.
TEST(TerminalSession, RedefinesTheReportedColoursAndPutsThemBack) {
  PtyOptions options;
  options.environment.erase("COLORTERM");
  options.unset = {"COLORTERM", "KESTRA1_TERMINAL"};
  options.start_up_answers = palette_answer();
  PtySession session({KESTRA1_TERMINAL_PATH}, options);
  ASSERT_TRUE(session.read_until("\x1b]4;0;rgb:"));
  ASSERT_TRUE(session.read_until("\xE2\x96\x80"));
  session.type("\x1b");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
  const std::string& out = session.output();
  const std::size_t back = out.rfind("\x1b]4;0;rgb:1212/3434/5656;1;rgb:1212/3434/5656;");
  ASSERT_NE(back, std::string::npos);
  EXPECT_NE(out.find(";255;rgb:1212/3434/5656\x1b\\", back), std::string::npos);
  EXPECT_LT(back, out.rfind("\x1b[?1049l"));
  EXPECT_GT(back, out.rfind("\xE2\x96\x80"));
}

// Colour texts far longer than their 16 bits a component need: the colours
// are still given back when a fatal signal ends the program, in their short
// form.
TEST(TerminalSession, GivesLongReportedColoursBackAfterAFatalSignal) {
  PtyOptions options;
  options.environment.erase("COLORTERM");
  options.unset = {"COLORTERM", "KESTRA1_TERMINAL"};
  const std::string sixty_digits(60, 'f');
  options.start_up_answers =
      palette_answer("rgb:" + sixty_digits + "/" + std::string(60, '0') + "/" + sixty_digits);
  PtySession session({KESTRA1_TERMINAL_PATH}, options);
  ASSERT_TRUE(session.read_until("\xE2\x96\x80"));
  session.signal(SIGSEGV);
  ASSERT_TRUE(session.wait_for_exit());
  const std::string& out = session.output();
  const std::size_t back = out.rfind("\x1b]4;0;rgb:ffff/0000/ffff;1;rgb:ffff/0000/ffff;");
  ASSERT_NE(back, std::string::npos);
  EXPECT_NE(out.find(";255;rgb:ffff/0000/ffff\x1b\\", back), std::string::npos);
  EXPECT_GT(back, out.rfind("\xE2\x96\x80"));
  EXPECT_LT(back, out.rfind("\x1b[?1049l"));
}

// Sizes no screen has, as a broken or hostile terminal reports them: every
// mode draws a picture no larger than a screen, and Esc ends it.
struct ReportedSizeCase {
  const char* name;
  const char* mode;
  std::string answer;
  std::string drawn;  // what begins a frame in that mode
};

class HostileSize : public testing::TestWithParam<ReportedSizeCase> {};

TEST_P(HostileSize, DrawsAPictureNoLargerThanAScreenAndEndsOnEsc) {
  const ReportedSizeCase& c = GetParam();
  PtyOptions options;
  options.environment["KESTRA1_TERMINAL"] = c.mode;
  options.start_up_answers = c.answer;
  PtySession session({KESTRA1_TERMINAL_PATH}, options);
  ASSERT_TRUE(session.read_until(c.drawn));
  session.read_for(300ms);
  ASSERT_TRUE(session.running());
  session.type("\x1b");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
  // A sixel image says its size in pixels first: "1;1;width;height.
  const std::string& out = session.output();
  int images = 0;
  for (std::size_t at = out.find("q\"1;1;"); at != std::string::npos;
       at = out.find("q\"1;1;", at + 1)) {
    std::size_t digits = 0;
    const int width = std::stoi(out.substr(at + 6), &digits);
    const int height = std::stoi(out.substr(at + 6 + digits + 1));
    EXPECT_LE(width, max_screen_px);
    EXPECT_LE(height, max_screen_px);
    ++images;
  }
  EXPECT_EQ(images > 0, std::string_view(c.mode) == "sixel");
}

INSTANTIATE_TEST_SUITE_P(
    Reports, HostileSize,
    testing::Values(
        ReportedSizeCase{"sixel_cell_999999", "sixel", "\x1b[6;999999;999999t", "\x1bP0;1;0q"},
        ReportedSizeCase{"sixel_cell_65535", "sixel", "\x1b[6;65535;65535t", "\x1bP0;1;0q"},
        ReportedSizeCase{"sixel_window_999999", "sixel", "\x1b[4;999999;999999t", "\x1bP0;1;0q"},
        ReportedSizeCase{"kitty_cell_999999", "kitty", "\x1b[6;999999;999999t", "\x1b_Ga=T,f=100,"},
        ReportedSizeCase{"cells_cell_999999", "cells", "\x1b[6;999999;999999t", "\xE2\x96\x80"}),
    [](const testing::TestParamInfo<ReportedSizeCase>& named) {
      return std::string(named.param.name);
    });

// A late reply that arrives in pieces, the first ending just after its ESC
// or its introducer, as over a slow link: no piece is a key (a lone ESC
// taken as one would end the program), and an Esc pressed later still ends
// it.
struct SplitReplyCase {
  const char* name;
  std::vector<std::string> pieces;
  int pause_ms;
};

class SplitReply : public testing::TestWithParam<SplitReplyCase> {};

TEST_P(SplitReply, IsNoKey) {
  const SplitReplyCase& c = GetParam();
  PtyOptions options;
  options.late_answer_pieces = c.pieces;
  options.late_answer_pause = std::chrono::milliseconds(c.pause_ms);
  PtySession session({KESTRA1_TERMINAL_PATH}, options);
  ASSERT_TRUE(session.read_until("\xE2\x96\x80"));
  session.read_for(std::chrono::milliseconds(c.pause_ms) + 700ms);
  ASSERT_TRUE(session.running()) << "a piece of the reply was taken as Esc";
  session.type("\x1b");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, SplitReply,
    testing::Values(
        SplitReplyCase{"after_the_esc", {"\x1b", "]4;1;rgb:ffff/0000/0000\x1b\\"}, 80},
        SplitReplyCase{"after_the_esc_slowly", {"\x1b", "]4;1;rgb:ffff/0000/0000\x1b\\"}, 300},
        SplitReplyCase{"after_the_introducer", {"\x1b]", "4;1;rgb:ffff/0000/0000\x07"}, 80},
        SplitReplyCase{"cell_size_after_the_esc", {"\x1b", "[6;17;8t"}, 80},
        SplitReplyCase{"at_every_esc", {"\x1b", "_Gi=99;OK\x1b", "\\\x1b", "[?0u"}, 60}),
    [](const testing::TestParamInfo<SplitReplyCase>& named) {
      return std::string(named.param.name);
    });

// While late replies may still come, an Esc pressed alone still ends the
// program, after a short wait; held, it repeats and ends it at once.
TEST(TerminalSession, EscPressedWhileRepliesMayStillComeEndsIt) {
  for (const std::string esc : {"\x1b", "\x1b\x1b\x1b"}) {
    PtySession session({KESTRA1_TERMINAL_PATH}, PtyOptions{});
    ASSERT_TRUE(session.read_until("\xE2\x96\x80"));
    session.type(esc);
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.exit_code(), 0);
  }
}

// KESTRA1_TERMINAL=kitty draws kitty images even where the terminal did not
// answer that it has them.
TEST(TerminalSession, KittyAsAskedWhereTheTerminalSaysNothing) {
  PtyOptions options;
  options.environment["KESTRA1_TERMINAL"] = "kitty";
  PtySession session({KESTRA1_TERMINAL_PATH}, options);
  ASSERT_TRUE(session.read_until("\x1b_Ga=T,f=100,"));
  session.type("\x1b");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
  const std::string& out = session.output();
  EXPECT_LT(out.rfind("\x1b_Ga=d,d=I,i=1,q=2\x1b\\"), out.rfind("\x1b[?1049l"));
}

long count_of(const std::string& text, const std::string& part, std::size_t from = 0) {
  long count = 0;
  for (std::size_t at = text.find(part, from); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// Each frame is followed by a device attributes question, and no frame
// starts while two are unanswered; a terminal that stops answering is
// waited for a while, then paced by its back-pressure alone.
TEST(TerminalSession, ATerminalThatStopsAnsweringStillGetsThePictureAndEscEndsIt) {
  Started run;
  ASSERT_TRUE(run.drawn);
  // The start-up questions end with the first two: the second write asks
  // kitty's. Then frames asked and answered, more than four of them,
  // however long a loaded machine takes to make them.
  constexpr long start_up_questions = 2;
  const std::string question = "\x1b[c";
  for (std::size_t at = 0; count_of(run.session.output(), question) <= 5;
       at = run.session.output().rfind(question) + question.size()) {
    ASSERT_TRUE(run.session.read_until(question, at)) << count_of(run.session.output(), question);
  }
  EXPECT_GT(count_of(run.session.output(), question), 5);
  run.session.stop_answering();
  const long answered_frames = run.session.answers() - start_up_questions;
  run.session.read_for(1s);
  const long asked_frames = count_of(run.session.output(), question) - start_up_questions;
  EXPECT_LE(asked_frames, answered_frames + AnswerWindow::most_frames_in_flight);
  EXPECT_GE(asked_frames, answered_frames);
  // After the wait the frames come again, unasked.
  run.session.read_for(std::chrono::milliseconds(AnswerWindow::least_patience_ns / 1'000'000));
  const std::size_t later = run.session.output().size();
  ASSERT_TRUE(run.session.read_until(half_block, later));
  ASSERT_TRUE(run.session.read_until(half_block, run.session.output().size()));
  EXPECT_EQ(count_of(run.session.output(), question, later), 0);
  run.session.type("\x1b");
  ASSERT_TRUE(run.session.wait_for_exit());
  EXPECT_EQ(run.session.exit_code(), 0);
  expect_terminal_given_back(run);
}

// Where the terminal has synchronized output, every frame of cells comes
// between its begin and end, and the end ends one in any case.
TEST(TerminalSession, WrapsEachFrameInASynchronizedUpdateWhereTheTerminalHasThem) {
  for (const bool reported : {true, false}) {
    PtyOptions options;
    if (reported) {
      options.start_up_answers = "\x1b[?2026;2$y";
    }
    Started run(options);
    ASSERT_TRUE(run.drawn);
    run.session.read_for(300ms);
    run.session.type("\x1b");
    ASSERT_TRUE(run.session.wait_for_exit());
    const std::string& out = run.session.output();
    const long begins = count_of(out, "\x1b[?2026h");
    if (!reported) {
      EXPECT_EQ(begins, 0);
      EXPECT_EQ(count_of(out, "\x1b[?2026l"), 0);
      continue;
    }
    EXPECT_GT(begins, 5);
    std::size_t at = out.find("\x1b[?2026h");
    while (at != std::string::npos) {
      const std::size_t end = out.find("\x1b[?2026l", at);
      ASSERT_NE(end, std::string::npos);
      const std::size_t next = out.find("\x1b[?2026h", at + 1);
      EXPECT_TRUE(next == std::string::npos || end < next);
      EXPECT_NE(out.substr(at, end - at).find(half_block), std::string::npos);
      at = next;
    }
    EXPECT_LT(out.rfind("\x1b[?2026l"), out.rfind("\x1b[?1049l"));
  }
}

// A kitty on a loaded machine answers after the start's wait: the picture
// starts as PNG (kitty as asked) and goes over to shared memory once the
// answer that it reads this machine's comes, and no object is left.
TEST(TerminalSession, AKittyThatAnswersLateStillGetsSharedMemory) {
  PtyOptions options;
  options.environment["KESTRA1_TERMINAL"] = "kitty";
  options.start_up_answers = "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;OK\x1b\\";
  options.start_up_answer_delay = 600ms;
  PtySession session({KESTRA1_TERMINAL_PATH}, options);
  ASSERT_TRUE(session.read_until("\x1b_Ga=T,f=100,"));
  ASSERT_TRUE(session.read_until("\x1b_Ga=T,f=24,t=s,"));
  session.type("\x1b");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
  // The question's object and the frames' are all gone.
  const std::vector<std::string> names = testing_support::shared_memory_names_in(session.output());
  ASSERT_GE(names.size(), 2u);
  EXPECT_NE(session.output().find("\x1b_Gi=32,"), std::string::npos);
  for (const std::string& name : names) {
    EXPECT_NE(::access(("/dev/shm" + name).c_str(), F_OK), 0) << name;
  }
}

// Every way out gives the whole terminal back, also where the terminal
// stops reading just as the program ends (an SSH channel whose window is
// full) for a few seconds, fewer than the way back waits for it.
enum class Mode { kitty_png, sixel, cells_redefined };
enum class Ending { esc, sigterm, sighup, sigsegv };

struct StalledEndCase {
  const char* name;
  Mode mode;
  Ending ending;
  std::chrono::milliseconds stall;
};

class StalledEnd : public testing::TestWithParam<StalledEndCase> {};

PtyOptions options_for(Mode mode) {
  PtyOptions options;
  options.unset = {"COLORTERM", "KESTRA1_TERMINAL"};
  options.environment.erase("COLORTERM");
  // Every mode's terminal says it has the 256 colours and speaks the kitty
  // keyboard protocol: both must come back whatever the picture.
  options.start_up_answers = palette_answer();
  options.kitty_keyboard = true;
  options.device_attributes = "";
  if (mode == Mode::kitty_png) {
    options.environment["KESTRA1_TERMINAL"] = "kitty";
  } else if (mode == Mode::sixel) {
    options.environment["KESTRA1_TERMINAL"] = "sixel";
  }
  return options;
}

std::string frame_start(Mode mode) {
  switch (mode) {
    case Mode::kitty_png:
      return "\x1b_Ga=T,f=100,";
    case Mode::sixel:
      return "\x1bP";
    case Mode::cells_redefined:
      return half_block;
  }
  return {};
}

// What the end state must be, read from all the program wrote.
void expect_all_given_back(const PtySession& session, const termios& before, Mode mode) {
  EXPECT_TRUE(testing_support::same_modes(before, session.modes()))
      << "before: " << testing_support::describe_modes(before)
      << "\nafter:  " << testing_support::describe_modes(session.modes());
  const std::string& out = session.output();
  ScreenModel screen(160, 60);
  screen.feed(out);
  EXPECT_FALSE(screen.alternate_screen);
  EXPECT_FALSE(screen.cursor_hidden);
  EXPECT_EQ(screen.kitty_keyboard_depth, 0);
  EXPECT_EQ(count_of(out, "\x1b[>11u"), count_of(out, "\x1b[<u")) << "pushed and popped alike";
  const std::size_t left = out.rfind("\x1b[?1049l");
  ASSERT_NE(left, std::string::npos);
  EXPECT_GT(left, out.rfind(frame_start(mode))) << "the last frame is followed by the way back";
  if (mode == Mode::kitty_png) {
    // Every graphics command whole, as kitty reads them: one cut off would
    // have swallowed what came after it up to the next ST.
    for (const std::string& command : screen.control_strings) {
      EXPECT_EQ(command.find_first_of("\x18\x1b", 1), command.size() - 2)
          << "a command with another inside: " << testing::PrintToString(command.substr(0, 80));
    }
    const std::size_t deleted = out.rfind("\x1b_Ga=d,d=I,i=1,q=2\x1b\\");
    ASSERT_NE(deleted, std::string::npos) << "the images deleted";
    EXPECT_GT(deleted, out.rfind(frame_start(mode)));
    EXPECT_LT(deleted, left);
  }
  if (mode == Mode::cells_redefined) {
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(screen.palette[static_cast<std::size_t>(i)], testing_support::rgb_tag | 0x123456u)
          << "colour " << i;
    }
  }
}

// The terminal answers no device attributes, so the program goes on at
// the pace the terminal reads, as it does over a link that holds much more
// than a pseudo-terminal; then the terminal stops reading, and the
// program fills it.
void stall_with_the_terminal_full(PtySession& session) {
  session.read_for(1000ms);
  std::this_thread::sleep_for(700ms);
}

TEST_P(StalledEnd, GivesEverythingBack) {
  const StalledEndCase& c = GetParam();
  PtySession session({program}, options_for(c.mode));
  const termios before = session.initial_modes();
  ASSERT_TRUE(session.read_until(frame_start(c.mode)));
  stall_with_the_terminal_full(session);
  switch (c.ending) {
    case Ending::esc:
      session.type("\x1b[27u");  // held, as the kitty keyboard protocol says it
      break;
    case Ending::sigterm:
      session.signal(SIGTERM);
      break;
    case Ending::sighup:
      session.signal(SIGHUP);
      break;
    case Ending::sigsegv:
      session.signal(SIGSEGV);
      break;
  }
  std::this_thread::sleep_for(c.stall);
  ASSERT_TRUE(session.wait_for_exit());
  if (c.ending == Ending::sigsegv) {
    if (session.exit_signal() == 0) {
      EXPECT_NE(session.exit_code(), 0);  // a sanitizer's own report
    } else {
      EXPECT_EQ(session.exit_signal(), SIGSEGV);
    }
  } else {
    EXPECT_EQ(session.exit_code(), 0);
  }
  expect_all_given_back(session, before, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StalledEnd,
    testing::Values(StalledEndCase{"kitty_esc_2s", Mode::kitty_png, Ending::esc, 2s},
                    StalledEndCase{"kitty_sigterm_5s", Mode::kitty_png, Ending::sigterm, 5s},
                    StalledEndCase{"kitty_sighup_3s", Mode::kitty_png, Ending::sighup, 3s},
                    StalledEndCase{"sixel_esc_3s", Mode::sixel, Ending::esc, 3s},
                    StalledEndCase{"sixel_sigterm_2s", Mode::sixel, Ending::sigterm, 2s},
                    StalledEndCase{"cells_esc_5s", Mode::cells_redefined, Ending::esc, 5s},
                    StalledEndCase{"cells_sighup_2s", Mode::cells_redefined, Ending::sighup, 2s},
                    StalledEndCase{"cells_sigsegv_3s", Mode::cells_redefined, Ending::sigsegv, 3s},
                    StalledEndCase{"kitty_sigsegv_2s", Mode::kitty_png, Ending::sigsegv, 2s}),
    [](const testing::TestParamInfo<StalledEndCase>& named) {
      return std::string(named.param.name);
    });

// A crash while the terminal never reads again: the handler gives up on
// writing after its wait, and puts the modes back all the same.
TEST(TerminalSession, ACrashWhileTheTerminalNeverReadsEndsWithTheModesBack) {
  PtyOptions options = options_for(Mode::cells_redefined);
  // qemu, under which the ARM64 build runs, says on standard error that its
  // program died of the signal: on this terminal that would wait for ever.
  options.standard_error_elsewhere = true;
  PtySession session({program}, options);
  const termios before = session.initial_modes();
  ASSERT_TRUE(session.read_until(half_block));
  stall_with_the_terminal_full(session);
  // SIGABRT, where a sanitizer built in would write its own report for
  // SIGSEGV to the terminal that does not read, and wait on it.
  session.signal(SIGABRT);
  // Waited for without reading a byte, for far longer than the handler's
  // wait.
  for (int tries = 0; tries < 600 && session.running(); ++tries) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(session.running()) << "the handler is stuck on the terminal";
  EXPECT_EQ(session.exit_signal(), SIGABRT);
  EXPECT_TRUE(testing_support::same_modes(before, session.modes()))
      << "before: " << testing_support::describe_modes(before)
      << "\nafter:  " << testing_support::describe_modes(session.modes());
}

// Stops the program cannot see coming (SIGSTOP) and ones it can (SIGTSTP,
// under a shell's job control) leave the kitty keyboard mode pushed once
// while the picture shows and not at all while stopped.
TEST(TerminalSession, StopsAndContinuesKeepTheKittyKeyboardModeBalanced) {
  PtyOptions options = options_for(Mode::kitty_png);
  PtySession session({job_control, program}, options);
  const termios before = session.initial_modes();
  ASSERT_TRUE(session.read_until(frame_start(Mode::kitty_png)));
  const auto depth_now = [&session] {
    ScreenModel screen(160, 60);
    screen.feed(session.output());
    return screen.kitty_keyboard_depth;
  };
  EXPECT_EQ(depth_now(), 1);
  for (int cycle = 1; cycle <= 4; ++cycle) {
    SCOPED_TRACE(cycle);
    const std::size_t mark = session.output().size();
    ::kill(-session.foreground_group(), SIGTSTP);
    ASSERT_TRUE(session.read_until("\x1b[?1049l", mark));
    for (int tries = 0; tries < 1000 && session.foreground_group() != session.pid(); ++tries) {
      session.read_for(2ms);
    }
    ASSERT_EQ(session.foreground_group(), session.pid());
    EXPECT_EQ(depth_now(), 0) << "popped while stopped";
    session.signal(SIGUSR1);  // fg
    const std::size_t left = session.output().find("\x1b[?1049l", mark);
    ASSERT_TRUE(session.read_until("\x1b[?1049h", left));
    ASSERT_TRUE(session.read_until(frame_start(Mode::kitty_png),
                                   session.output().find("\x1b[?1049h", left)));
    EXPECT_EQ(depth_now(), 1) << "pushed once again";
  }
  const pid_t job = session.foreground_group();
  for (int cycle = 1; cycle <= 3; ++cycle) {
    SCOPED_TRACE(cycle);
    ::kill(-job, SIGSTOP);
    for (int tries = 0; tries < 1000 && session.foreground_group() != session.pid(); ++tries) {
      session.read_for(2ms);
    }
    ASSERT_EQ(session.foreground_group(), session.pid());
    const std::size_t stopped = session.output().size();
    session.signal(SIGUSR1);  // fg
    ASSERT_TRUE(session.read_until(frame_start(Mode::kitty_png), stopped));
    EXPECT_EQ(depth_now(), 1) << "SIGSTOP popped nothing, so nothing is pushed again";
  }
  session.type("\x1b[27u");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
  expect_all_given_back(session, before, Mode::kitty_png);
}

// Esc and a stop from outside come together: the stop's wait for the
// terminal's answers reads the Esc, and the program still ends on it.
class EscThenStop : public testing::TestWithParam<Mode> {};

TEST_P(EscThenStop, EndsOnTheEsc) {
  PtyOptions options = options_for(GetParam());
  options.kitty_keyboard = false;
  PtySession session({program}, options);
  const termios before = session.initial_modes();
  ASSERT_TRUE(session.read_until(frame_start(GetParam())));
  session.read_for(200ms);
  // Held: a repeating Esc, as a key held down sends it.
  session.type("\x1b\x1b\x1b");
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
  expect_all_given_back(session, before, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modes, EscThenStop, testing::Values(Mode::cells_redefined, Mode::sixel));

// A signal from outside at the run-time error's key wait ends the wait as
// a key would: the terminal's modes come back and the exit status is the
// error's.
struct KeyWaitCase {
  const char* name;
  bool dumb_terminal;  // no colour, no display: the report alone
  int signal;
};

class KeyWaitSignal : public testing::TestWithParam<KeyWaitCase> {};

TEST_P(KeyWaitSignal, EndsWithTheErrorsStatusAndTheModesBack) {
  const KeyWaitCase& c = GetParam();
  PtyOptions options;
  if (c.dumb_terminal) {
    options.environment = {{"TERM", "dumb"}};
  }
  PtySession session({c.dumb_terminal ? program : error_probe}, options);
  const termios before = session.initial_modes();
  ASSERT_TRUE(session.read_until("Hit any key to return to system"));
  session.read_for(400ms);
  ASSERT_TRUE(session.running());
  session.signal(c.signal);
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), c.dumb_terminal ? 5 : 6);
  EXPECT_TRUE(testing_support::same_modes(before, session.modes()))
      << "before: " << testing_support::describe_modes(before)
      << "\nafter:  " << testing_support::describe_modes(session.modes());
  if (!c.dumb_terminal) {
    ScreenModel screen(160, 60);
    screen.feed(session.output());
    EXPECT_FALSE(screen.alternate_screen);
    EXPECT_FALSE(screen.cursor_hidden);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, KeyWaitSignal,
                         testing::Values(KeyWaitCase{"dumb_sigterm", true, SIGTERM},
                                         KeyWaitCase{"dumb_sighup", true, SIGHUP},
                                         KeyWaitCase{"dumb_sigint", true, SIGINT},
                                         KeyWaitCase{"dumb_sigquit", true, SIGQUIT},
                                         KeyWaitCase{"picture_sigterm", false, SIGTERM},
                                         KeyWaitCase{"picture_sighup", false, SIGHUP}),
                         [](const testing::TestParamInfo<KeyWaitCase>& named) {
                           return std::string(named.param.name);
                         });

// A kitty far away, or one whose answers come twice: the kitty questions
// go in the first write, an answer is counted once, and kitty graphics
// come whenever kitty's answer does, after the start's wait too. kitty is
// never asked the sixel question, which it does not know.
struct SlowKittyCase {
  const char* name;
  std::chrono::milliseconds answer_delay;
  bool doubled;
};

class SlowKitty : public testing::TestWithParam<SlowKittyCase> {};

TEST_P(SlowKitty, GetsKittyGraphics) {
  const SlowKittyCase& c = GetParam();
  PtyOptions options;
  options.unset = {"KESTRA1_TERMINAL"};
  options.kitty_graphics = true;
  options.answer_delay = c.answer_delay;
  if (c.doubled) {
    options.device_attributes += options.device_attributes;
  }
  PtySession session({program}, options);
  const termios before = session.initial_modes();
  ASSERT_TRUE(session.read_until(frame_start(Mode::kitty_png)));
  session.type("\x1b");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_code(), 0);
  const std::string& out = session.output();
  EXPECT_EQ(out.find("\x1b[?1;1;0S"), std::string::npos);
  const std::size_t first_question = out.find("\x1b[c");
  ASSERT_NE(first_question, std::string::npos);
  EXPECT_LT(out.find("\x1b_Gi=31,"), first_question) << "asked in the first write";
  if (c.answer_delay > 300ms) {
    // Later than the start waits: cells until kitty's answer came.
    EXPECT_LT(out.find(half_block), out.find(frame_start(Mode::kitty_png)));
  }
  expect_all_given_back(session, before, Mode::kitty_png);
}

INSTANTIATE_TEST_SUITE_P(Answers, SlowKitty,
                         testing::Values(SlowKittyCase{"late_160ms", 160ms, false},
                                         SlowKittyCase{"doubled", 0ms, true},
                                         SlowKittyCase{"late_160ms_doubled", 160ms, true},
                                         SlowKittyCase{"after_the_starts_wait", 600ms, false}),
                         [](const testing::TestParamInfo<SlowKittyCase>& named) {
                           return std::string(named.param.name);
                         });

// The sixel question goes where the device attributes offer sixel, and
// only there.
TEST(TerminalSession, AsksForTheSixelRegistersOnlyWhereTheAttributesOfferSixel) {
  for (const bool sixel : {false, true}) {
    SCOPED_TRACE(sixel);
    PtyOptions options;
    options.unset = {"KESTRA1_TERMINAL"};
    options.device_attributes = sixel ? "\x1b[?63;1;4c" : "\x1b[?62;22c";
    PtySession session({program}, options);
    ASSERT_TRUE(session.read_until(half_block));
    session.type("\x1b");
    ASSERT_TRUE(session.wait_for_exit());
    EXPECT_EQ(session.output().find("\x1b[?1;1;0S") != std::string::npos, sixel);
  }
}

}  // namespace
}  // namespace front_ends::terminal
