#include "tests/support/program_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "animation/animation.h"

namespace test_support {

ProgramRun run_with_output(machine::recorder::Recorder& recorder, const machine::Program& program) {
  char path[] = "/tmp/kestra1-stdout-XXXXXX";
  const int file = ::mkstemp(path);
  if (file < 0) {
    throw std::runtime_error("mkstemp failed");
  }
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(file, STDOUT_FILENO);
  ProgramRun run;
  run.exit_code = machine::start_up(recorder, program);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.standard_output = text.str();
  ::unlink(path);
  return run;
}

ProgramRun run_animation_on(machine::recorder::Recorder& recorder) {
  return run_with_output(
      recorder, machine::Program{animation::clear_program_variables, animation::run_animation});
}

}  // namespace test_support
