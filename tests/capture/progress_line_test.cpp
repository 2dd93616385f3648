/*
 * Runs ProgressLine against a pseudo-terminal and a pipe and compares the exact bytes it writes.
 * The tests hand in the times themselves, so seconds of a run pass without any waiting. The
 * wording of the line is checked separately through the text function, which needs no terminal.
 */
#include "capture/progress_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/support/process.h"

namespace {

using capture::ProgressLine;
using namespace std::chrono_literals;

// Everything written to the terminal side so far.
std::string drain(int master) {
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  // The descriptor must be non-blocking: an empty one then makes read return -1, which ends the
  // loop, where a blocking one would hang the test.
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

TEST(ProgressLine, SaysHowFarALongRunHasGotOnATerminal) {
  const auto [master, terminal] = test_support::open_pseudo_terminal();
  ASSERT_GE(master, 0);
  termios modes{};
  ASSERT_EQ(::tcgetattr(terminal, &modes), 0);
  ::cfmakeraw(&modes);  // the bytes as written, no newline translation
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &modes), 0);
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  {
    const auto start = ProgressLine::Clock::now();
    ProgressLine progress(terminal, start);
    progress.update(10, 17120, start + 900ms);
    EXPECT_EQ(drain(master), "");  // a short run says nothing
    // 1,234 frames in 1.1 s are 1,121.8 a second, shown as 1,122; the other 15,886 take 14.2 s,
    // rounded up to 0:15, while 7.2% is rounded down.
    progress.update(1234, 17120, start + 1100ms);
    EXPECT_EQ(drain(master),
              "\rkestra1-capture: 1,234 of 17,120 frames written (7%), 1,122 frames a second, "
              "0:15 left\x1b[K");
    progress.update(1300, 17120, start + 1200ms);
    EXPECT_EQ(drain(master), "");  // not more often than a few times a second
    progress.update(17120, 17120, start + 1400ms);
    EXPECT_EQ(drain(master),
              "\rkestra1-capture: 17,120 of 17,120 frames written (100%), 12,229 frames a "
              "second, 0:00 left\x1b[K");
    progress.finish();
    EXPECT_EQ(drain(master), "\r\x1b[K");  // the line is left empty
  }
  // The progress line is destroyed by now, and after finish its end must add nothing more.
  EXPECT_EQ(drain(master), "");
  ::close(terminal);
  ::close(master);
}

TEST(ProgressLine, TellsTheRateSoFarAndTheTimeTheRestTakesAtIt) {
  struct Case {
    long done;
    long wanted;
    std::chrono::milliseconds elapsed;
    const char* text;
  };
  // The time left comes from the unrounded rate and is rounded up: 100 frames in 60 s are 1.67 a
  // second, so 17,020 more take 10,212 s, or 2:50:12, though the rate reads 2. With no frames done
  // or no time elapsed there is no rate to divide by, and the line stops at the percentage.
  const Case cases[] = {
      {0, 17120, 2000ms, "0 of 17,120 frames written (0%)"},  // no rate yet
      {3, 10, 0ms, "3 of 10 frames written (30%)"},
      {700, 1400, 1000ms, "700 of 1,400 frames written (50%), 700 frames a second, 0:01 left"},
      {701, 1400, 1000ms, "701 of 1,400 frames written (50%), 701 frames a second, 0:01 left"},
      {100, 17120, 60s, "100 of 17,120 frames written (0%), 2 frames a second, 2:50:12 left"},
      {1000, 61000, 10s, "1,000 of 61,000 frames written (1%), 100 frames a second, 10:00 left"},
      {1000, 367000, 1s, "1,000 of 367,000 frames written (0%), 1,000 frames a second, 6:06 left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressLine::text(c.done, c.wanted, c.elapsed), c.text);
  }
}

TEST(ProgressLine, SaysNothingIntoAPipe) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  ::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
  {
    ProgressLine progress(pipe_ends[1]);
    // Five seconds is well past the first second's silence, so only the pipe can be the reason
    // nothing is written.
    progress.update(5, 10, ProgressLine::Clock::now() + 5s);
  }
  EXPECT_EQ(drain(pipe_ends[0]), "");
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
