/*
 * Runs programs that end in a run-time error and checks what they write to standard output and the
 * exit code they leave with.
 */
#include "machine/system.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "animation/animation.h"
#include "tests/support/program_run.h"

namespace {

TEST(RunTimeErrorReport, WritesItsFixedFormat) {
  front_ends::recorder::Recorder recorder;
  const auto run = test_support::run_with_output(
      recorder,
      machine::Program{[] {},
                       [] {
                         // The error number selects the message and is also the exit code. Both
                         // halves of the address are printed as four upper-case hex digits, so
                         // 0x0ABC keeps its leading zero.
                         machine::report_run_time_error(11, machine::CodeAddress{0x0ABC, 0xF00D});
                       }});
  EXPECT_EQ(run.standard_output,
            "\r\nDivision by zero in module KESTRA1  at address 0ABC:F00D\r\n");
  EXPECT_EQ(run.exit_code, 11);
}

TEST(RunTimeErrorReport, SkipsTheKeyWaitWhenOutputIsRedirected) {
  // Standard output goes to a file here, so there is no prompt and no wait.
  front_ends::recorder::Recorder recorder;
  // Without a display the animation must fail before its first refresh.
  recorder.display_available = false;
  const auto run = test_support::run_animation_on(recorder);
  EXPECT_TRUE(std::regex_match(run.standard_output,
                               std::regex(test_support::run_time_error_report_pattern)))
      << run.standard_output;
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(recorder.refreshes, 0);
}

}  // namespace
