#include "tests/support/program_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "animation/animation.h"

namespace test_support {

#ifndef O_BINARY
#define O_BINARY 0  // every file is binary on POSIX hosts
#endif

namespace {

// A new file of this process's own in the host's temporary folder.
int create_output_file(std::string* path) {
  static std::atomic<int> serial{0};
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    *path =
        (folder / ("kestra1-stdout-" + std::to_string(::getpid()) + "-" + std::to_string(serial++)))
            .string();
    const int file = ::open(path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_BINARY, 0600);
    if (file >= 0) {
      return file;
    }
  }
  throw std::runtime_error("cannot create a file for standard output");
}

}  // namespace

ProgramRun run_with_output(front_ends::recorder::Recorder& recorder,
                           const machine::Program& program) {
  std::string path;
  const int file = create_output_file(&path);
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
  in.close();
  ::unlink(path.c_str());
  return run;
}

ProgramRun run_animation_on(front_ends::recorder::Recorder& recorder) {
  return run_with_output(
      recorder, machine::Program{animation::clear_program_variables, animation::run_animation});
}

}  // namespace test_support
