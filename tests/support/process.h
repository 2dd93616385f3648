// Runs a program of the project as a child process and collects its output.
#pragma once

#include <string>
#include <vector>

namespace test_support {

struct ProcessResult {
  int exit_status = -1;  // the exit code, or -1 if it did not exit normally
  std::string standard_output;
  std::string standard_error;
};

ProcessResult run_process(const std::vector<std::string>& argv);

// A pseudo-terminal: the master side a test reads, and the terminal side a
// program is given. Both -1 when none can be had.
struct PseudoTerminal {
  int master = -1;
  int terminal = -1;
};
PseudoTerminal open_pseudo_terminal();

}  // namespace test_support
