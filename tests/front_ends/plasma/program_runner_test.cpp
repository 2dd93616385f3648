#include "front_ends/plasma/program_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "animation/animation.h"
#include "tests/support/program_run.h"

namespace front_ends::plasma {
namespace {

const machine::Program the_program{animation::clear_program_variables, animation::run_animation};

// Waits, without a bound, until the program has completed `frames`: how
// long it takes is not the test's business.
void wait_for_frames(ProgramRunner& program, std::int64_t frames) {
  while (program.frames_completed() < frames) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(ProgramRunner, TheProgramsOwnFramesAndNoneBeyondThoseLetThrough) {
  recorder::Recorder recorder;
  recorder.frames_to_keep = {1, 7, 8};
  recorder.host_end_at_refresh = 8;
  test_support::run_animation_on(recorder);

  ProgramRunner program;
  program.start(the_program);
  // The first frame is computed before anything is asked.
  wait_for_frames(program, 1);
  FrameCopy frame;
  ASSERT_TRUE(program.copy_frame(1, frame));
  EXPECT_EQ(frame.number, 1);
  EXPECT_TRUE(std::equal(frame.frame_memory.begin(), frame.frame_memory.end(),
                         recorder.kept_frames.at(1).frame_memory.begin()));
  EXPECT_EQ(frame.dac, recorder.kept_frames.at(1).dac);

  program.allow_up_to(8);
  wait_for_frames(program, 8);
  // Given every chance to run on, it has not.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(program.frames_completed(), 8);

  // The latest complete frame at or before the one asked for.
  ASSERT_TRUE(program.copy_frame(7, frame));
  EXPECT_EQ(frame.number, 7);
  EXPECT_TRUE(std::equal(frame.frame_memory.begin(), frame.frame_memory.end(),
                         recorder.kept_frames.at(7).frame_memory.begin()));
  ASSERT_TRUE(program.copy_frame(100, frame));
  EXPECT_EQ(frame.number, 8);
  EXPECT_TRUE(std::equal(frame.frame_memory.begin(), frame.frame_memory.end(),
                         recorder.kept_frames.at(8).frame_memory.begin()));
  EXPECT_EQ(frame.dac, recorder.kept_frames.at(8).dac);
  program.stop();
  EXPECT_TRUE(program.ended());
  EXPECT_EQ(program.exit_status(), 0);
}

TEST(ProgramRunner, StoppedWhileHeldAndStartedAgainFromTheFirstFrame) {
  ProgramRunner program;
  FrameCopy frame;
  EXPECT_FALSE(program.copy_frame(1, frame));
  program.start(the_program);
  program.allow_up_to(20);
  wait_for_frames(program, 20);
  program.stop();
  program.start(the_program);
  wait_for_frames(program, 1);
  EXPECT_EQ(program.frames_completed(), 1);
  ASSERT_TRUE(program.copy_frame(20, frame));
  EXPECT_EQ(frame.number, 1);
}

}  // namespace
}  // namespace front_ends::plasma
