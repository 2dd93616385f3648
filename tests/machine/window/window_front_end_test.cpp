// The window front-end in this process, on the X server that with_xvfb.sh
// starts: what it does to the process's signal dispositions, and what it
// leaves behind.
#include "machine/window/window_front_end.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "animation/animation.h"
#include "machine/system.h"
#include "tests/support/fake_clock.h"

namespace machine::window {
namespace {

// Does nothing when called. Its address matters: it differs from both SIG_DFL and SIG_IGN, so a
// test can tell a handler given back from one merely reset.
extern "C" void test_interrupt_handler(int /*signal_number*/) {}

struct Disposition {
  void (*handler)(int);
  int flags;
};

Disposition disposition_of(int signal_number) {
  // With no new action given, sigaction only reports the current one and changes nothing.
  struct sigaction current {};
  ::sigaction(signal_number, nullptr, &current);
  return {current.sa_handler, current.sa_flags};
}

// Installs the handler with no flags and an empty mask, whatever was set before.
void set_disposition(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

// Passes everything to the window and, at one refresh, looks at the
// signals and sends one.
class Probe final : public FrontEnd {
 public:
  explicit Probe(int signal_at_refresh_3) : signal_(signal_at_refresh_3) {}
  bool open_display() override { return window_.open_display(); }
  void close_display() override { window_.close_display(); }
  bool refresh(const FrameView& view, KeyboardController& keyboard) override {
    // The window's refresh runs before the signal is raised, so its answer still says to go on and
    // the run reaches one more refresh.
    const bool go_on = window_.refresh(view, keyboard);
    if (++refreshes == 3) {
      // Read in the middle of the run, since the dispositions are put back by the time start_up
      // returns.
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

const Program program{animation::clear_program_variables, animation::run_animation};

class WindowSignals : public testing::TestWithParam<int> {};

TEST_P(WindowSignals, EndTheRunNormallyAndAreGivenBackAsFound) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under with_xvfb.sh";
  // The three signals start from known settings, so that the checks after the run compare with
  // something the test chose itself.
  set_disposition(SIGINT, test_interrupt_handler);
  set_disposition(SIGTERM, SIG_DFL);
  set_disposition(SIGHUP, SIG_DFL);

  Probe probe(GetParam());
  EXPECT_EQ(start_up(probe, program), 0);

  EXPECT_EQ(probe.interrupt_during, SIG_IGN) << "the interrupt key is ignored while it runs";
  // The signal is taken at the refresh after it arrived.
  EXPECT_EQ(probe.refreshes, 4);
  EXPECT_EQ(disposition_of(SIGINT).handler, test_interrupt_handler);
  EXPECT_EQ(disposition_of(SIGTERM).handler, SIG_DFL);
  EXPECT_EQ(disposition_of(SIGHUP).handler, SIG_DFL);
  // Asked about 0, SDL reports all subsystems still initialised, so 0 means none is left.
  EXPECT_EQ(SDL_WasInit(0), 0U) << "SDL is shut down and its window gone";
  // Dispositions belong to the whole process, so the test's handler must not stay for the tests
  // that follow.
  set_disposition(SIGINT, SIG_DFL);
}

INSTANTIATE_TEST_SUITE_P(EndSignals, WindowSignals, testing::Values(SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           // Gives the short name without "SIG", such as TERM or HUP, which suits
                           // a test name.
                           return std::string(sigabbrev_np(info.param));
                         });

// A process started with hang-ups ignored, as nohup does, must keep ignoring them, both during the
// run and after it.
TEST(WindowSignals, AHangUpIgnoredAtStartStaysIgnored) {
  set_disposition(SIGHUP, SIG_IGN);
  // Ignored, the hang-up cannot end the run; the termination request does.
  class HangUpThenTerminate final : public FrontEnd {
   public:
    bool open_display() override { return window.open_display(); }
    void close_display() override { window.close_display(); }
    bool refresh(const FrameView& view, KeyboardController& keyboard) override {
      const bool go_on = window.refresh(view, keyboard);
      ++refreshes;
      // The hang-up comes at refresh 2 and the termination request at 5. A hang-up that took
      // effect would end the run at refresh 3, so a count of 6 shows that only the second signal
      // counted.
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
  EXPECT_EQ(start_up(probe, program), 0);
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
  // The wrapper puts the window on the test's clock, which records the deadlines it is asked to
  // sleep to; those are compared with the case's schedule once the run is over.
  test_support::PacedFrontEnd<WindowFrontEnd> paced(c);
  EXPECT_EQ(start_up(paced, program), 0);
  test_support::expect_refreshes_of_the_case(c, paced.clock.deadlines);
}

INSTANTIATE_TEST_SUITE_P(Schedules, WindowPacing, testing::ValuesIn(test_support::catch_up_cases()),
                         [](const testing::TestParamInfo<test_support::CatchUpCase>& info) {
                           // Case names become part of the test names, so they must be unique and
                           // made of letters, digits and underscores.
                           return info.param.name;
                         });

TEST(WindowDisplay, WithoutADesktopTheModeSetFailsAndChangesNothing) {
  const char* display_now = std::getenv("DISPLAY");
  // Copied before the variable is removed, because the pointer from getenv need not stay valid
  // after unsetenv.
  const std::string display = display_now != nullptr ? display_now : "";
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::unsetenv("SDL_VIDEODRIVER");
  set_disposition(SIGINT, test_interrupt_handler);
  {
    // The inner block destroys the window while the test's handler is still installed and the
    // desktop variables are still unset.
    WindowFrontEnd window;
    EXPECT_FALSE(window.open_display());
    // A failed open must leave the signals as they were, since start-up may go on without this
    // window.
    EXPECT_EQ(disposition_of(SIGINT).handler, test_interrupt_handler);
    EXPECT_EQ(disposition_of(SIGTERM).handler, SIG_DFL);
    EXPECT_EQ(SDL_WasInit(0), 0U);
    // Closing after a failed open must also be harmless.
    window.close_display();
  }
  // Later tests in this process need the default handler and, below, the display back.
  set_disposition(SIGINT, SIG_DFL);
  if (!display.empty()) {
    ::setenv("DISPLAY", display.c_str(), 1);
  }
}

}  // namespace
}  // namespace machine::window
