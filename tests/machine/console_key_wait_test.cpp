#include "machine/system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

#include "animation/animation.h"
#include "host/host_process.h"
#include "tests/support/program_run.h"

namespace {

// The program without a display, in a pseudo-terminal that is both its
// standard input and standard output.
class ConsoleKeyWait : public ::testing::Test {
 protected:
  void SetUp() override {
    termios raw{};
    cfmakeraw(&raw);  // the bytes arrive as written, with no CR added
    // Read by lines, as a shell leaves a terminal, so that the key wait's
    // raw mode shows when it begins.
    raw.c_lflag |= ICANON;
    child_ = ::forkpty(&master_, nullptr, &raw, nullptr);
    ASSERT_GE(child_, 0);
    if (child_ == 0) {
      front_ends::recorder::Recorder recorder;
      recorder.display_available = false;
      host::ProcessConsole console;
      const int code = machine::start_up(
          recorder, machine::Program{animation::clear_program_variables, animation::run_animation},
          console);
      ::_exit(code);
    }
  }
  void TearDown() override {
    if (child_ > 0 && !reaped_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    ::close(master_);
  }

  // Reads until text has arrived, or the child has gone quiet for a while.
  bool read_until(const std::string& text) {
    while (output_.find(text) == std::string::npos) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 10000) <= 0) {
        return false;
      }
      char buffer[256];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) {
        return false;
      }
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  bool exited_within(std::chrono::milliseconds limit, int* code) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        reaped_ = true;
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      }
      ::usleep(10000);
    }
    return false;
  }

  // Until the terminal is in the key wait's raw mode, which it takes just
  // before it empties what was typed ahead: a key written later is the key,
  // however late a loaded machine brings the program there.
  bool in_key_wait(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      termios modes{};
      if (::tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) == 0) {
        ::usleep(50000);  // the flush, which follows at once
        return true;
      }
      ::usleep(10000);
    }
    return false;
  }

  int master_ = -1;
  pid_t child_ = -1;
  bool reaped_ = false;
  std::string output_;
};

TEST_F(ConsoleKeyWait, PromptsDiscardsTypedAheadKeysAndEndsOnTheNextKey) {
  // Typed before the prompt: emptied from the buffer, not taken as the key.
  ASSERT_EQ(::write(master_, "a", 1), 1);
  ASSERT_TRUE(read_until("Hit any key to return to system")) << output_;
  int code = -1;
  EXPECT_FALSE(exited_within(std::chrono::milliseconds(600), &code));
  ASSERT_TRUE(in_key_wait(std::chrono::milliseconds(10000)));
  ASSERT_EQ(::write(master_, "b", 1), 1);
  ASSERT_TRUE(exited_within(std::chrono::milliseconds(10000), &code));
  EXPECT_EQ(code, 5);
  read_until("\r\nHit any key to return to system\r\n");
  EXPECT_TRUE(std::regex_match(output_, std::regex(test_support::run_time_error_report_pattern +
                                                   "\r\nHit any key to return to system\r\n")))
      << output_;
}

}  // namespace
