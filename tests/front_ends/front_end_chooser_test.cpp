#include "front_ends/front_end_chooser.h"

#include <gtest/gtest.h>

#include "animation/animation.h"
#include "front_ends/recorder/recorder.h"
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

}  // namespace
}  // namespace machine
