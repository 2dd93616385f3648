// The terminal front-end in this process, paced on a clock of the test's,
// its display a pseudo-terminal too small for a picture, so that each
// refresh writes next to nothing and the only waits are the refreshes'.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "animation/animation.h"
#include "front_ends/terminal/terminal_front_end.h"
#include "machine/system.h"
#include "tests/support/fake_clock.h"
#include "tests/support/memory_console.h"

namespace front_ends::terminal {
namespace {

// Standard output on a pseudo-terminal while it lives; the other side is
// read, and the terminal's start-up query answered, on a thread of its own.
class OutputOnPseudoTerminal {
 public:
  OutputOnPseudoTerminal() {
    winsize size{};
    size.ws_col = 20;
    size.ws_row = 5;
    int program_side = -1;
    if (::openpty(&master_, &program_side, nullptr, nullptr, &size) != 0) {
      return;
    }
    std::fflush(stdout);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    ::dup2(program_side, STDOUT_FILENO);
    ::close(program_side);
    reader_ = std::thread([this] { read_all(); });
  }
  ~OutputOnPseudoTerminal() {
    if (saved_stdout_ >= 0) {
      ::dup2(saved_stdout_, STDOUT_FILENO);
      ::close(saved_stdout_);
    }
    stop_ = true;
    if (reader_.joinable()) {
      reader_.join();
    }
    if (master_ >= 0) {
      ::close(master_);
    }
  }
  OutputOnPseudoTerminal(const OutputOnPseudoTerminal&) = delete;
  OutputOnPseudoTerminal& operator=(const OutputOnPseudoTerminal&) = delete;
  [[nodiscard]] bool ready() const { return saved_stdout_ >= 0; }

 private:
  void read_all() {
    std::string seen;
    bool answered = false;
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) {
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        continue;
      }
      if (!answered) {
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find("\x1b[c") != std::string::npos) {
          const std::string reply = "\x1b[?62;22c";
          answered = ::write(master_, reply.data(), reply.size()) > 0;
        }
      }
    }
  }

  int master_ = -1;
  int saved_stdout_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

class TerminalPacing : public testing::TestWithParam<test_support::CatchUpCase> {};

TEST_P(TerminalPacing, ShowsEachFrameAtTheRefreshTheGridGivesIt) {
  const test_support::CatchUpCase& c = GetParam();
  ::setenv("TERM", "xterm-256color", 1);
  test_support::PacedFrontEnd<TerminalFrontEnd> paced(c);
  int exit_code = -1;
  {
    const OutputOnPseudoTerminal output;
    ASSERT_TRUE(output.ready());
    test_support::MemoryConsole console;
    exit_code = start_up(
        paced, machine::Program{animation::clear_program_variables, animation::run_animation},
        console);
  }
  EXPECT_EQ(exit_code, 0);
  test_support::expect_refreshes_of_the_case(c, paced.clock.deadlines);
}

INSTANTIATE_TEST_SUITE_P(Schedules, TerminalPacing,
                         testing::ValuesIn(test_support::catch_up_cases()),
                         [](const testing::TestParamInfo<test_support::CatchUpCase>& named) {
                           return named.param.name;
                         });

}  // namespace
}  // namespace front_ends::terminal
