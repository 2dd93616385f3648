#include "front_ends/front_end_chooser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "animation/animation.h"
#include "front_ends/recorder/recorder.h"
#include "host/host_signals.h"
#include "machine/system.h"
#include "tests/support/memory_console.h"

namespace machine {
namespace {

Program animation_program() {
  return Program{animation::clear_program_variables, animation::run_animation};
}

TEST(FrontEndChooser, UsesTheFirstCandidateThatOpens) {
  struct Case {
    bool first_available;
    bool second_available;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}}) {
    front_ends::recorder::Recorder first;
    front_ends::recorder::Recorder second;
    first.display_available = c.first_available;
    second.display_available = c.second_available;
    for (front_ends::recorder::Recorder* r : {&first, &second}) {
      r->key_script[3] = {0x01};
      r->frames_to_keep = {3};
    }
    front_ends::FrontEndChooser chooser{&first, &second};
    test_support::MemoryConsole console;
    EXPECT_EQ(start_up(chooser, animation_program(), console), 0);
    front_ends::recorder::Recorder& shown = c.first_available ? first : second;
    front_ends::recorder::Recorder& other = c.first_available ? second : first;
    EXPECT_EQ(shown.refreshes, 3);
    EXPECT_EQ(shown.kept_frames.size(), 1u);
    EXPECT_NE(shown.kept_frames.at(3).dac, default_palette())
        << "the chosen display shows the ramps";
    EXPECT_EQ(other.refreshes, 0);
    // Each display asked to open is closed once; one never asked is not.
    EXPECT_EQ(shown.opens, 1);
    EXPECT_EQ(shown.closes, 1);
    EXPECT_EQ(other.opens, c.first_available ? 0 : 1);
    EXPECT_EQ(other.closes, other.opens);
  }
}

TEST(FrontEndChooser, FailsTheModeSetWhenNoCandidateOpens) {
  front_ends::recorder::Recorder first;
  front_ends::recorder::Recorder second;
  first.display_available = false;
  second.display_available = false;
  front_ends::FrontEndChooser chooser{&first, &second};
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(chooser, animation_program(), console), 5);
  const std::string& report = console.text;
  EXPECT_NE(report.find("Illegal function call in module KESTRA1  at address "), std::string::npos);
  EXPECT_EQ(first.opens + second.opens, 2);
  EXPECT_EQ(first.closes + second.closes, 2);
  EXPECT_EQ(first.refreshes + second.refreshes, 0);
}

// A display that goes away ends the run as a failure of the host's; one
// that asks for the end (a window closed, SIGTERM) ends it normally.
TEST(FrontEndChooser, EndsWithTheLostDisplayStatusWhenTheChosenDisplayGoesAway) {
  for (const bool goes_away : {false, true}) {
    front_ends::recorder::Recorder unavailable;
    unavailable.display_available = false;
    front_ends::recorder::Recorder shown;
    shown.host_end_at_refresh = 4;
    shown.display_goes_away = goes_away;
    front_ends::FrontEndChooser chooser{&unavailable, &shown};
    test_support::MemoryConsole console;
    EXPECT_EQ(start_up(chooser, animation_program(), console), goes_away ? lost_display_status : 0);
    EXPECT_EQ(shown.refreshes, 4);
    EXPECT_EQ(chooser.display_lost(), goes_away) << "kept past the close";
  }
}

// A display that takes the process's signals as the window, the terminal
// and the layer shell do: on open, given back when the open fails and again
// on close; it notes who held them when it was closed.
struct SignalTaker final : FrontEnd {
  SignalTaker(bool can_serve, std::vector<const SignalTaker*>* closed)
      : serves(can_serve), closes(closed) {}
  bool open_display() override {
    host::HostSignals::take_over(this);
    if (!serves) {
      host::HostSignals::give_back(this);
    }
    return serves;
  }
  bool refresh(const FrameView& /*view*/, KeyboardController& /*keyboard*/) override {
    return false;  // the end, after the first frame
  }
  void close_display() override {
    held_at_close = host::HostSignals::owner() == this;
    closes->push_back(this);
    host::HostSignals::give_back(this);
  }
  [[nodiscard]] std::string failure() const override { return serves ? "" : "cannot serve"; }

  bool serves;
  std::vector<const SignalTaker*>* closes;
  bool held_at_close = false;
};

// The one that serves holds the signals to its close, whatever the others
// that tried before it do on theirs; and the chooser closes the last tried
// first, as a front-end's restore may rest on the ones tried before it.
TEST(FrontEndChooser, LeavesTheSignalsToTheCandidateThatTookThem) {
  std::vector<const SignalTaker*> closes;
  SignalTaker first(false, &closes);
  SignalTaker second(true, &closes);
  front_ends::FrontEndChooser chooser{&first, &second};
  test_support::MemoryConsole console;
  EXPECT_EQ(start_up(chooser, animation_program(), console), 0);
  EXPECT_EQ(closes, (std::vector<const SignalTaker*>{&second, &first})) << "last tried first";
  EXPECT_TRUE(second.held_at_close) << "given back by a candidate that did not hold them";
  EXPECT_EQ(host::HostSignals::owner(), nullptr) << "not given back at the end";
  EXPECT_EQ(chooser.failures(), std::vector<std::string>{"cannot serve"});
}

TEST(HostSignals, AreGivenBackByTheirOwnerOnly) {
  int owner = 0;
  int other = 0;
  host::HostSignals::take_over(&owner);
  host::HostSignals::take_over(&other);  // taken already: nothing
  EXPECT_EQ(host::HostSignals::owner(), &owner);
  host::HostSignals::give_back(&other);
  EXPECT_EQ(host::HostSignals::owner(), &owner);
  host::HostSignals::give_back(&owner);
  EXPECT_EQ(host::HostSignals::owner(), nullptr);
}

}  // namespace
}  // namespace machine
