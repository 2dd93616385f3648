// The window front-end in this process, on the X server that with_xvfb.sh
// starts: what it does to the process's signal dispositions, and what it
// leaves behind.
#include "front_ends/window/window_front_end.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "machine/system.h"
#include "tests/front_ends/window/recording_presenter.h"
#include "tests/support/fake_clock.h"
#include "tests/support/memory_console.h"

namespace front_ends::window {
namespace {

extern "C" void test_interrupt_handler(int /*signal_number*/) {}

struct Disposition {
  void (*handler)(int);
  int flags;
};

Disposition disposition_of(int signal_number) {
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  return {current.sa_handler, current.sa_flags};
}

void set_disposition(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// Passes everything to the window and, at one refresh, looks at the
// signals and sends one.
class Probe final : public machine::FrontEnd {
 public:
  explicit Probe(int signal_at_refresh_3) : signal_(signal_at_refresh_3) {}
  bool open_display() override { return window_.open_display(); }
  void close_display() override { window_.close_display(); }
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
    const bool go_on = window_.refresh(view, keyboard);
    if (++refreshes == 3) {
      interrupt_during = disposition_of(SIGINT).handler;
      ::raise(signal_);
    }
    return go_on;
  }
  int refreshes = 0;
  void (*interrupt_during)(int) = nullptr;

 private:
  WindowFrontEnd window_;
  int signal_;
};

const machine::Program program{animation::clear_program_variables, animation::run_animation};

class WindowSignals : public testing::TestWithParam<int> {};

TEST_P(WindowSignals, EndTheRunNormallyAndAreGivenBackAsFound) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  set_disposition(SIGINT, test_interrupt_handler);
  set_disposition(SIGTERM, SIG_DFL);
  set_disposition(SIGHUP, SIG_DFL);

  Probe probe(GetParam());
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(probe, program, console), 0);

  EXPECT_EQ(probe.interrupt_during, SIG_IGN) << "the interrupt key is ignored while it runs";
  // The signal is taken at the refresh after it arrived.
  EXPECT_EQ(probe.refreshes, 4);
  EXPECT_EQ(disposition_of(SIGINT).handler, test_interrupt_handler);
  EXPECT_EQ(disposition_of(SIGTERM).handler, SIG_DFL);
  EXPECT_EQ(disposition_of(SIGHUP).handler, SIG_DFL);
  EXPECT_EQ(SDL_WasInit(0), 0U) << "SDL is shut down and its window gone";
  set_disposition(SIGINT, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(EndSignals, WindowSignals, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& named) {
                           return std::string(sigabbrev_np(named.param));
                         });

TEST(WindowSignals, AHangUpIgnoredAtStartStaysIgnored) {
  set_disposition(SIGHUP, SIG_IGN);
  // Ignored, the hang-up cannot end the run; the termination request does.
  class HangUpThenTerminate final : public machine::FrontEnd {
   public:
    bool open_display() override { return window.open_display(); }
    void close_display() override { window.close_display(); }
    bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
      const bool go_on = window.refresh(view, keyboard);
      ++refreshes;
      if (refreshes == 2) {
        hang_up_during = disposition_of(SIGHUP).handler;
        ::raise(SIGHUP);
      } else if (refreshes == 5) {
        ::raise(SIGTERM);
      }
      return go_on;
    }
    WindowFrontEnd window;
    int refreshes = 0;
    void (*hang_up_during)(int) = nullptr;
  } probe;
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(probe, program, console), 0);
  EXPECT_EQ(probe.hang_up_during, SIG_IGN);
  EXPECT_EQ(probe.refreshes, 6);
  EXPECT_EQ(disposition_of(SIGHUP).handler, SIG_IGN);
  set_disposition(SIGHUP, SIG_DFL);
}

// The window paced on a clock of the test's: each frame takes the case's
// work, and the window must sleep to the refresh the catch-up rule names.
class WindowPacing : public testing::TestWithParam<test_support::CatchUpCase> {};

TEST_P(WindowPacing, ShowsEachFrameAtTheRefreshTheGridGivesIt) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  const test_support::CatchUpCase& c = GetParam();
  test_support::PacedFrontEnd<WindowFrontEnd> paced(c);
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(paced, program, console), 0);
  test_support::expect_refreshes_of_the_case(c, paced.clock.deadlines);
}

INSTANTIATE_TEST_SUITE_P(Schedules, WindowPacing, testing::ValuesIn(test_support::catch_up_cases()),
                         [](const testing::TestParamInfo<test_support::CatchUpCase>& named) {
                           return named.param.name;
                         });

// The window drawn by a recording presenter, paced on a fake clock: at
// each refresh `at_refresh` may push SDL events before the window takes
// its turn, and the run ends after `refreshes` refreshes.
class RecordedWindow final : public machine::FrontEnd {
 public:
  RecordedWindow(int refreshes, std::function<void(int)> at_refresh)
      : refreshes_(refreshes), at_refresh_(std::move(at_refresh)) {}
  bool open_display() override { return window_.open_display(); }
  void close_display() override {
    window_.close_display();
    video_up_after_close = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  }
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
    frames_given.push_back(view.frame_memory);
    at_refresh_(++refreshed_);
    const bool go_on = window_.refresh(view, keyboard);
    return go_on && refreshed_ < refreshes_;
  }
  test_support::FakeClock clock{42 * test_support::second};
  test_support::PresenterRecord record;
  std::vector<const std::uint8_t*> frames_given;
  bool video_up_after_close = true;

 private:
  int refreshes_;
  int refreshed_ = 0;
  std::function<void(int)> at_refresh_;
  WindowFrontEnd window_{clock, machine::Pace::full, [this](SDL_Window* /*window*/) {
                           return std::make_unique<test_support::RecordingPresenter>(record, clock);
                         }};
};

using test_support::PresenterCall;

void push_window_event(Uint8 window_event) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = window_event;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_key(SDL_Scancode scancode, Uint32 type) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// The X server's own changes of the window (its first exposure) come when
// they come; the calls of the frames are those without them.
std::vector<PresenterCall> frame_calls(const std::vector<PresenterCall>& calls) {
  std::vector<PresenterCall> kept;
  for (const PresenterCall& call : calls) {
    if (call.what == "draw" || call.what == "present" || call.what == "gone") {
      kept.push_back(call);
    }
  }
  return kept;
}

// The window changes noted between the n-th present and the draw after it.
std::vector<std::string> changes_after_present(const std::vector<PresenterCall>& calls, int n) {
  std::vector<std::string> changes;
  int presents = 0;
  for (const PresenterCall& call : calls) {
    if (call.what == "present") {
      ++presents;
    } else if (call.what == "draw" || call.what == "gone") {
      if (presents == n) {
        break;
      }
    } else if (presents == n) {
      changes.push_back(call.what);
    }
  }
  return changes;
}

// Whether `wanted` stands in `changes` in its order, others between.
bool noted_in_order(const std::vector<std::string>& changes,
                    const std::vector<std::string>& wanted) {
  std::size_t next = 0;
  for (const std::string& change : changes) {
    if (next < wanted.size() && change == wanted[next]) {
      ++next;
    }
  }
  return next == wanted.size();
}

TEST(WindowPresenter, DrawsEachFrameBeforeTheWaitAndPresentsItAfter) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  RecordedWindow window(3, [](int /*refresh*/) {});
  window.record.failing_draws = {2};
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(window, program, console), 0);
  const std::vector<PresenterCall> calls = frame_calls(window.record.calls);
  ASSERT_FALSE(calls.empty());
  const std::size_t w = calls.front().waits;
  // The frame that could not be drawn is not presented; its refresh is
  // still waited for.
  const std::vector<PresenterCall> expected{{"draw", w},     {"present", w + 1}, {"draw", w + 1},
                                            {"draw", w + 2}, {"present", w + 3}, {"gone", w + 3}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(window.record.frames_drawn, window.frames_given) << "the machine's own frame memory";
  EXPECT_FALSE(window.video_up_after_close);
}

TEST(WindowPresenter, HearsOfEachChangeOfTheWindowBeforeTheNextDraw) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  RecordedWindow window(3, [](int refresh) {
    if (refresh == 1) {
      push_window_event(SDL_WINDOWEVENT_SIZE_CHANGED);
      push_window_event(SDL_WINDOWEVENT_EXPOSED);
      SDL_Event reset{};
      reset.type = SDL_RENDER_DEVICE_RESET;
      ASSERT_EQ(SDL_PushEvent(&reset), 1) << SDL_GetError();
    } else if (refresh == 2) {
      // F11 is the host's: fullscreen, a new drawable area.
      push_key(SDL_SCANCODE_F11, SDL_KEYDOWN);
      push_key(SDL_SCANCODE_F11, SDL_KEYUP);
    }
  });
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(window, program, console), 0);
  const std::vector<PresenterCall>& calls = window.record.calls;
  EXPECT_TRUE(noted_in_order(changes_after_present(calls, 1), {"size", "exposure", "device_reset"}))
      << testing::PrintToString(calls);
  EXPECT_TRUE(noted_in_order(changes_after_present(calls, 2), {"size"}))
      << testing::PrintToString(calls);
  EXPECT_EQ(frame_calls(calls).size(), 7U) << testing::PrintToString(calls);
}

// Out of sight (hidden, minimized) the window draws and presents nothing,
// while the program goes on frame by frame; back in sight it draws the
// frame it is at, and shows the whole window again.
TEST(WindowPresenter, DrawsNothingWhileTheWindowIsOutOfSight) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  RecordedWindow window(9, [](int refresh) {
    if (refresh == 2) {
      push_window_event(SDL_WINDOWEVENT_HIDDEN);
    } else if (refresh == 4) {
      push_window_event(SDL_WINDOWEVENT_SHOWN);
    } else if (refresh == 5) {
      push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    } else if (refresh == 7) {
      push_window_event(SDL_WINDOWEVENT_RESTORED);
    }
  });
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(window, program, console), 0);
  // Refreshes 1, 2, 5 and 8, 9 are in sight when they draw: the event
  // pushed at a refresh is taken after its frame.
  int draws = 0;
  int presents = 0;
  for (const PresenterCall& call : window.record.calls) {
    draws += call.what == "draw" ? 1 : 0;
    presents += call.what == "present" ? 1 : 0;
  }
  EXPECT_EQ(draws, 5) << testing::PrintToString(window.record.calls);
  EXPECT_EQ(presents, 5);
  EXPECT_EQ(window.frames_given.size(), 9U) << "the program's frames go on meanwhile";
  // Each return to sight shows the whole window before the next draw.
  EXPECT_TRUE(noted_in_order(changes_after_present(window.record.calls, 2), {"exposure"}))
      << testing::PrintToString(window.record.calls);
  EXPECT_TRUE(noted_in_order(changes_after_present(window.record.calls, 3), {"exposure"}))
      << testing::PrintToString(window.record.calls);
}

// The desktop's screen saver is held off only while the window is
// fullscreen, as video players do; SDL's own rule would hold it off for as
// long as the window is open.
TEST(WindowPresenter, HoldsTheScreenSaverOffOnlyWhileFullscreen) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  std::vector<bool> saver_allowed;
  RecordedWindow window(6, [&saver_allowed](int refresh) {
    saver_allowed.push_back(SDL_IsScreenSaverEnabled() == SDL_TRUE);
    if (refresh == 2 || refresh == 4) {
      push_key(SDL_SCANCODE_F11, SDL_KEYDOWN);
      push_key(SDL_SCANCODE_F11, SDL_KEYUP);
    }
  });
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(window, program, console), 0);
  const std::vector<bool> expected{true, true, false, false, true, true};
  EXPECT_EQ(saver_allowed, expected);
}

// A screen saver (in the root window, or fullscreen as Windows runs one)
// and a wallpaper never hold the desktop's screen saver off.
TEST(WindowScreenSaver, IsNeverHeldOffAsASaverOrAWallpaper) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  WindowSettings root;
  root.target = WindowTarget::root_window;
  WindowSettings wallpaper;
  wallpaper.target = WindowTarget::wallpaper;
  WindowSettings windows_saver;
  windows_saver.start_fullscreen = true;
  windows_saver.ends_on_input = true;
  for (const WindowSettings& settings : {root, wallpaper, windows_saver}) {
    WindowFrontEnd window(settings);
    ASSERT_TRUE(window.open_display());
    EXPECT_EQ(SDL_IsScreenSaverEnabled(), SDL_TRUE)
        << "target " << static_cast<int>(settings.target) << ", ends on input "
        << settings.ends_on_input;
    window.close_display();
  }
}

TEST(WindowPresenter, OneThatCannotBeMadeFailsTheModeSetAndChangesNothing) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  set_disposition(SIGINT, test_interrupt_handler);
  test_support::FakeClock clock{0};
  {
    WindowFrontEnd window(clock, machine::Pace::full,
                          [](SDL_Window* /*window*/) { return nullptr; });
    EXPECT_FALSE(window.open_display());
    EXPECT_EQ(disposition_of(SIGINT).handler, test_interrupt_handler);
    EXPECT_EQ(SDL_WasInit(0), 0U);
    window.close_display();
  }
  set_disposition(SIGINT, SIG_DFL);
}

TEST(WindowDisplay, WithoutADesktopTheModeSetFailsAndChangesNothing) {
  const char* display_now = std::getenv("DISPLAY");
  const std::string display = display_now != nullptr ? display_now : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  set_disposition(SIGINT, test_interrupt_handler);
  {
    WindowFrontEnd window;
    EXPECT_FALSE(window.open_display());
    EXPECT_EQ(disposition_of(SIGINT).handler, test_interrupt_handler);
    EXPECT_EQ(disposition_of(SIGTERM).handler, SIG_DFL);
    EXPECT_EQ(SDL_WasInit(0), 0U);
    window.close_display();
  }
  set_disposition(SIGINT, SIG_DFL);
  if (!display.empty()) {
    ::setenv("DISPLAY", display.c_str(), 1);
  }
}

}  // namespace
}  // namespace front_ends::window
