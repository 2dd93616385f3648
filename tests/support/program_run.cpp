/*
 * Runs a program on the caller's recorder with a console local to the call, returning the exit
 * code and the text written.
 */
#include "tests/support/program_run.h"

#include "animation/animation.h"
#include "tests/support/memory_console.h"

namespace test_support {

ProgramRun run_with_output(front_ends::recorder::Recorder& recorder,
                           const machine::Program& program) {
  MemoryConsole console;
  ProgramRun run;
  run.exit_code = machine::start_up(recorder, program, console);
  // Copied after start_up returns, when the text is complete.
  run.standard_output = console.text;
  return run;
}

ProgramRun run_animation_on(front_ends::recorder::Recorder& recorder) {
  return run_with_output(
      recorder, machine::Program{animation::clear_program_variables, animation::run_animation});
}

}  // namespace test_support
