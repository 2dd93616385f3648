/*
 * Checks the order in which the program does things: how the phases advance, when the frame loop
 * ends, and what has been set up by the time the display opens and first refreshes. Most tests run
 * the whole program on a recorder whose script delivers key bytes at chosen refreshes, then read
 * the recorder's counts and the program's global variables. SequenceProbe instead takes the
 * front-end's place and notes the state from inside the calls it receives. The variables keep
 * their values after a run, which is what lets a test read them.
 */
#include <gtest/gtest.h>

#include "animation/animation.h"
#include "machine/display.h"
#include "tests/support/frame_search.h"
#include "tests/support/memory_console.h"
#include "tests/support/program_run.h"

namespace {

using front_ends::recorder::Recorder;

// A phase that reaches 320 or more becomes 0 and does not keep the excess: P1 goes from 318 to 0
// at frame 107, where a remainder would give 1. P1 therefore repeats every 107 frames, P2 every
// 160 and P3 every 80, and the three first meet at 0 after 17120.
TEST(AdvancePhases, FollowsTheWrapToZeroAt320) {
  struct Case {
    long frame;
    int p1, p2, p3;
  };
  // The whole cycle brings every phase back to its start.
  constexpr long cycle = test_support::cycle_frames;
  const Case cases[] = {{1, 3, 2, 4},       {2, 6, 4, 8},        {106, 318, 212, 104},
                        {107, 0, 214, 108}, {108, 3, 216, 112},  {160, 159, 0, 0},
                        {cycle, 0, 0, 0},   {cycle + 1, 3, 2, 4}};
  animation::clear_program_variables();
  // Carried from case to case, so the rows must stay in ascending order of frame.
  long frame = 0;
  for (const Case& c : cases) {
    while (frame < c.frame) {
      animation::advance_phases();
      ++frame;
    }
    EXPECT_EQ(animation::P1, c.p1) << "frame " << c.frame;
    EXPECT_EQ(animation::P2, c.p2) << "frame " << c.frame;
    EXPECT_EQ(animation::P3, c.p3) << "frame " << c.frame;
  }
}

// How many frames the program draws for a script of key bytes, each list
// delivered at the refresh that ends that frame.
TEST(FrameLoop, EndsOnlyWhenThePortHoldsTheEscMakeCodeAfterAFrame) {
  struct Case {
    const char* what;
    std::map<int, std::vector<std::uint8_t>> keys;
    int frames_drawn;
  };
  // The port holds just the latest byte. In the second row 0x81 replaces 0x01 before the program
  // looks, so that press goes unseen and the run lasts until the next 0x01, at frame 4. In the
  // third, 0x1E hides the Esc code in the same way.
  const Case cases[] = {
      {"Esc held from the first frame", {{1, {0x01}}}, 1},
      {"Esc pressed and released within a frame", {{1, {0x01, 0x81}}, {4, {0x01}}}, 4},
      {"another key while Esc is held", {{2, {0x01, 0x1E}}, {3, {0x01}}}, 3},
      {"a release code, then nothing", {{1, {0x81}}, {2, {}}, {6, {0x01}}}, 6},
      {"the other keys never end it", {{1, {0x00}}, {2, {0x1C}}, {3, {0xE0}}, {5, {0x01}}}, 5},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    recorder.key_script = c.keys;
    // A backstop: if Esc were missed, the run would still end, and the count of 50 would fail the
    // check below.
    recorder.host_end_at_refresh = 50;
    const auto run = test_support::run_animation_on(recorder);
    EXPECT_EQ(recorder.refreshes, c.frames_drawn) << c.what;
    EXPECT_EQ(run.exit_code, 0) << c.what;
    EXPECT_EQ(run.standard_output, "") << c.what;
    EXPECT_EQ(recorder.closes, 1) << c.what;
  }
}

TEST(FrameLoop, DrawsTheFirstFrameWithThePhasesAdvancedOnce) {
  Recorder recorder;
  recorder.key_script = {{1, {0x01}}};
  test_support::run_animation_on(recorder);
  // The run ended at the first refresh, so the phases still hold the values that frame 1 was drawn
  // with.
  EXPECT_EQ(recorder.refreshes, 1);
  EXPECT_EQ(animation::P1, 3);
  EXPECT_EQ(animation::P2, 2);
  EXPECT_EQ(animation::P3, 4);
}

TEST(FrameLoop, TakesTheNormalEndWhenTheHostAsksAfterACompleteFrame) {
  Recorder recorder;
  recorder.host_end_at_refresh = 3;
  recorder.frames_to_keep = {3};
  const auto run = test_support::run_animation_on(recorder);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(recorder.refreshes, 3);
  EXPECT_EQ(recorder.closes, 1);
  // 320 x 200 pixels stored: the host's request did not cut the third frame short.
  EXPECT_EQ(animation::pixel_offset, 64000);
}

// A front-end that looks at the program's state at each of its calls.
class SequenceProbe final : public machine::FrontEnd, public machine::PortWriteObserver {
 public:
  bool table_built_at_open = false;
  bool ramps_loaded_at_first_refresh = false;
  bool frame_memory_selected_at_first_refresh = false;
  int writes_before_open = 0;
  int writes = 0;
  bool opened = false;
  int refreshes = 0;

  bool open_display() override {
    opened = true;
    // Copied here, as the running count goes on rising once the palette is loaded.
    writes_before_open = writes;
    // Tests entries 0 and 640 and the counter, which stands at 641, one past the higher of them,
    // when the table is complete.
    table_built_at_open = animation::wave_table[0] == 64 && animation::wave_table[640] == 64 &&
                          animation::setup_counter == 641;
    return true;
  }
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
    // Later refreshes are left out, as they could not show what was ready in time for the first.
    if (++refreshes == 1) {
      // The top of the second ramp; half of 63 is 31.5, which goes to the even 32.
      ramps_loaded_at_first_refresh = (*view.dac)[127] == machine::ColourEntry{63, 32, 0};
      frame_memory_selected_at_first_refresh =
          machine::store_segment_base() == machine::display.video.bytes &&
          machine::display.store_segment == machine::video_segment;
    }
    // The Esc make code, so that the program ends after this frame.
    keyboard.deliver(0x01);
    return true;
  }
  void port_written(std::uint16_t, std::uint8_t) override { ++writes; }
  void close_display() override {}
};

TEST(MainSequence, BuildsTheTableBeforeTheModeSetAndLoadsTheRampsAfterIt) {
  SequenceProbe probe;
  // In place before start_up, or writes made ahead of the display's opening would go uncounted.
  const machine::ObservedPortWrites observed(probe);
  test_support::MemoryConsole console;
  const int exit_code = machine::start_up(
      probe, machine::Program{animation::clear_program_variables, animation::run_animation},
      console);
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(probe.opened);
  EXPECT_TRUE(probe.table_built_at_open);
  EXPECT_EQ(probe.writes_before_open, 0);
  EXPECT_EQ(probe.writes, 766);
  EXPECT_TRUE(probe.ramps_loaded_at_first_refresh);
  EXPECT_TRUE(probe.frame_memory_selected_at_first_refresh);
}

TEST(StartUp, SetsEveryProgramVariableToZero) {
  // Values other than zero, since variables that were zero already would prove nothing.
  animation::P1 = 7;
  animation::setup_counter = 9;
  animation::wave_table[3] = 11;
  animation::pixel_offset = 5;
  front_ends::recorder::Recorder recorder;
  test_support::MemoryConsole console;
  machine::start_up(recorder,
                    machine::Program{animation::clear_program_variables,
                                     [] {
                                       // Checked inside the program's body, which start_up enters
                                       // after the clearing function; the body then ends the
                                       // program itself.
                                       EXPECT_EQ(animation::P1, 0);
                                       EXPECT_EQ(animation::setup_counter, 0);
                                       EXPECT_EQ(animation::wave_table[3], 0);
                                       EXPECT_EQ(animation::pixel_offset, 0);
                                       machine::end_program();
                                     }},
                    console);
}

}  // namespace
