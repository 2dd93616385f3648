/*
 * Gives a progress line one end of a pseudo-terminal or a pipe and reads from the other end
 * exactly what it wrote. The times passed to it are computed from one starting point, so the tests
 * cover more than a second of progress without sleeping. Each drain empties what has arrived, so
 * the next check sees only what later calls wrote.
 */
#include "machine/capture/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using machine::capture::ProgressLine;
using namespace std::chrono_literals;

// Everything written to the terminal side so far.
std::string drain(int master) {
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  // Ends when read returns 0 or an error. The callers make their end non-blocking first; otherwise
  // the read after the last byte would wait for ever.
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

TEST(ProgressLine, SaysHowFarALongRunHasGotOnATerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios modes{};
  ASSERT_EQ(::tcgetattr(terminal, &modes), 0);
  ::cfmakeraw(&modes);  // the bytes as written, no newline translation
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &modes), 0);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  {
    const auto start = ProgressLine::Clock::now();
    ProgressLine progress(terminal);
    progress.update(10, 17120, start + 900ms);
    EXPECT_EQ(drain(master), "");  // a short run says nothing
    progress.update(1234, 17120, start + 1100ms);
    // The percentage is cut to a whole number: 1,234 of 17,120 is 7.2%. The escape sequence clears
    // whatever a longer line left to the right.
    EXPECT_EQ(drain(master), "\rkestra1-capture: 1,234 of 17,120 frames written (7%)\x1b[K");
    progress.update(1300, 17120, start + 1200ms);
    EXPECT_EQ(drain(master), "");  // not more often than a few times a second
    // This comes 300 ms after the last line shown, against 100 ms for the update that stayed
    // silent.
    progress.update(17120, 17120, start + 1400ms);
    EXPECT_EQ(drain(master), "\rkestra1-capture: 17,120 of 17,120 frames written (100%)\x1b[K");
    progress.finish();
    EXPECT_EQ(drain(master), "\r\x1b[K");  // the line is left empty
  }
  EXPECT_EQ(drain(master), "");
  ::close(terminal);
  ::close(master);
}

TEST(ProgressLine, SaysNothingIntoAPipe) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  {
    ProgressLine progress(pipe_ends[1]);
    // Five seconds on, a terminal would have had its line, so the silence is due to the pipe.
    progress.update(5, 10, ProgressLine::Clock::now() + 5s);
  }
  EXPECT_EQ(drain(pipe_ends[0]), "");
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
