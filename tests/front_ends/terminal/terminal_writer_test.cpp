// The output's way to the terminal on a pipe and the test's own clock:
// what the terminal does not take at once waits, in order, and no wait for
// a terminal that is not reading goes past its deadline.
#include "front_ends/terminal/terminal_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "front_ends/terminal/terminal_restore.h"
#include "tests/support/fake_clock.h"

namespace front_ends::terminal {
namespace {

using test_support::millisecond;

// A pipe standing in for the terminal: the writer gets its non-blocking
// end, the test reads the other.
class Pipe {
 public:
  Pipe() {
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      read_end_ = ends[0];
      write_end_ = ends[1];
      ::fcntl(write_end_, F_SETFL, ::fcntl(write_end_, F_GETFL) | O_NONBLOCK);
      capacity_ = static_cast<std::size_t>(::fcntl(write_end_, F_GETPIPE_SZ));
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read_end();
    if (write_end_ >= 0) {
      ::close(write_end_);
    }
  }
  [[nodiscard]] int fd() const { return write_end_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }
  void close_read_end() {
    if (read_end_ >= 0) {
      ::close(read_end_);
      read_end_ = -1;
    }
  }
  // Reads what is in the pipe now, or `bytes` in all, blocking for them.
  std::string read(std::size_t bytes = 0) {
    std::string text;
    char buffer[4096];
    if (bytes == 0) {
      ::fcntl(read_end_, F_SETFL, ::fcntl(read_end_, F_GETFL) | O_NONBLOCK);
    }
    while (bytes == 0 || text.size() < bytes) {
      const ssize_t n = ::read(read_end_, buffer, sizeof buffer);
      if (n <= 0) {
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    ::fcntl(read_end_, F_SETFL, ::fcntl(read_end_, F_GETFL) & ~O_NONBLOCK);
    return text;
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
  std::size_t capacity_ = 0;
};

// Bytes that tell their place in the stream.
std::string numbered(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>('a' + i % 23);
  }
  return text;
}

TEST(TerminalWriter, KeepsWhatAFullTerminalDidNotTakeAndWritesItInOrderLater) {
  Pipe pipe;
  ASSERT_GT(pipe.capacity(), 0u);
  test_support::FakeClock clock(0);
  TerminalWriter writer(clock);
  writer.attach(pipe.fd());
  const std::string frame = numbered(pipe.capacity() + 5000);
  writer.pending().append(frame);
  writer.write_now();
  EXPECT_FALSE(writer.empty());
  EXPECT_EQ(writer.unwritten().size(), 5000u);
  std::string seen = pipe.read();
  writer.write_now();
  EXPECT_TRUE(writer.empty());
  EXPECT_FALSE(writer.hung_up());
  seen += pipe.read();
  EXPECT_EQ(seen, frame);
  // Writing what the terminal takes now never waits.
  EXPECT_TRUE(clock.deadlines.empty());
}

TEST(TerminalWriter, WritesUntilTheDeadlineRestingWhileTheTerminalIsFull) {
  Pipe pipe;
  test_support::FakeClock clock(0);
  TerminalWriter writer(clock);
  writer.attach(pipe.fd());
  writer.pending().append(numbered(pipe.capacity() + 100));
  // Nobody reads: a rest first, then a wait for room that ends at the
  // deadline, with the rest still owed.
  writer.write_until(20 * millisecond);
  ASSERT_FALSE(clock.deadlines.empty());
  EXPECT_EQ(clock.deadlines.front(), TerminalWriter::rest_ns);
  EXPECT_EQ(writer.unwritten().size(), 100u);
  // A deadline already past writes what fits and does not wait at all.
  pipe.read();
  clock.deadlines.clear();
  writer.pending().append(numbered(2 * pipe.capacity()));
  writer.write_until(clock.now());
  EXPECT_EQ(writer.unwritten().size(), 2 * pipe.capacity() + 100 - pipe.capacity());
  EXPECT_EQ(clock.deadlines.size(), 1u);
}

TEST(TerminalWriter, WritesEverythingToATerminalThatKeepsReading) {
  Pipe pipe;
  test_support::FakeClock clock(0);
  TerminalWriter writer(clock);
  writer.attach(pipe.fd());
  const std::string frames = numbered(5 * pipe.capacity() + 17);
  writer.pending().append(frames);
  std::string seen;
  std::thread reader([&] { seen = pipe.read(frames.size()); });
  writer.write_until(3'600'000 * millisecond);
  reader.join();
  EXPECT_TRUE(writer.empty());
  EXPECT_EQ(seen, frames);
}

TEST(TerminalWriter, TakesATerminalThatCannotBeWrittenAsGoneAndDropsTheOutput) {
  Pipe pipe;
  test_support::FakeClock clock(0);
  TerminalWriter writer(clock);
  writer.attach(pipe.fd());
  pipe.close_read_end();
  writer.pending().append("frame");
  writer.write_now();
  EXPECT_TRUE(writer.hung_up());
  EXPECT_TRUE(writer.empty());
  EXPECT_FALSE(writer.write_by("way back", clock.now() + 10 * millisecond));
}

struct FinishCase {
  const char* name;
  std::size_t owed;     // bytes pending at the end
  std::size_t going;    // of them, up to where the picture may be cut
  bool terminal_reads;  // whether the terminal reads meanwhile
  std::size_t arrived;  // bytes the terminal then has
  bool all_went;
};

void PrintTo(const FinishCase& c, std::ostream* out) {
  *out << c.name;
}

class TerminalWriterFinish : public testing::TestWithParam<FinishCase> {};

TEST_P(TerminalWriterFinish, WritesUpToTheCutAndDropsTheRest) {
  const FinishCase& c = GetParam();
  Pipe pipe;
  // Sizes given in the pipe's capacity plus a few bytes.
  const auto size = [&](std::size_t n) {
    return n >= 1000 ? n / 1000 * pipe.capacity() + n % 1000 : n;
  };
  test_support::FakeClock clock(0);
  TerminalWriter writer(clock);
  writer.attach(pipe.fd());
  const std::string frame = numbered(size(c.owed));
  writer.pending().append(frame);
  std::string seen;
  std::thread reader;
  if (c.terminal_reads) {
    reader = std::thread([&] { seen = pipe.read(size(c.arrived)); });
  }
  EXPECT_EQ(writer.finish(size(c.going), 20 * millisecond), c.all_went);
  if (reader.joinable()) {
    reader.join();
  } else {
    seen = pipe.read();
  }
  EXPECT_TRUE(writer.empty());
  EXPECT_EQ(seen, frame.substr(0, size(c.arrived)));
}

INSTANTIATE_TEST_SUITE_P(
    OutputEnds, TerminalWriterFinish,
    testing::Values(FinishCase{"Whole", 300, 300, false, 300, true},
                    FinishCase{"CutAtABand", 300, 120, false, 120, true},
                    FinishCase{"NothingOwed", 0, 0, false, 0, true},
                    FinishCase{"ReadingTerminalTakesAll", 3040, 3040, true, 3040, true},
                    // Not read at all: as much as fits, then given up at the deadline.
                    FinishCase{"StalledTerminal", 2000, 1500, false, 1000, false}),
    [](const testing::TestParamInfo<FinishCase>& param_info) { return param_info.param.name; });

// Where a write stops, what the way back must write first so that kitty
// reads it from its first byte: the rest of a graphics command begun.
struct CommandRestCase {
  const char* name;
  std::string output;
  std::size_t written;
  std::string rest;
};

class CommandBegun : public testing::TestWithParam<CommandRestCase> {};

TEST_P(CommandBegun, IsFinishedUpToItsEnd) {
  const CommandRestCase& c = GetParam();
  EXPECT_EQ(rest_of_command_begun(c.output, c.written), c.rest);
}

const std::string frame = "\x1b[3;1H\x1b_Ga=T,f=24,i=2;a2VzdHJh\x1b\\\x1b[c";

INSTANTIATE_TEST_SUITE_P(
    Writes, CommandBegun,
    testing::Values(CommandRestCase{"NothingWritten", frame, 0, ""},
                    CommandRestCase{"AllWritten", frame, frame.size(), ""},
                    CommandRestCase{"BeforeTheCommand", frame, 3, ""},
                    CommandRestCase{"UpToItsEsc", frame, 6, ""},
                    CommandRestCase{"OnlyItsEsc", frame, 7, "_Ga=T,f=24,i=2;a2VzdHJh\x1b\\"},
                    CommandRestCase{"InItsKeys", frame, 10, "=T,f=24,i=2;a2VzdHJh\x1b\\"},
                    CommandRestCase{"InItsData", frame, 25, "zdHJh\x1b\\"},
                    CommandRestCase{"BetweenTheEscAndBackslashOfItsEnd", frame, 31, "\\"},
                    CommandRestCase{"AfterItsEnd", frame, 32, ""},
                    CommandRestCase{"InTheQuestionAfterIt", frame, 33, ""},
                    // Never so in what the program writes: then only the end.
                    CommandRestCase{"WithNoEndPending", "\x1b_Ga=T;a2Vz", 5, "\x1b\\"},
                    CommandRestCase{"InAControlSequence", "\x1b[38;5;17m\xe2\x96\x80", 4, ""}),
    [](const testing::TestParamInfo<CommandRestCase>& param_info) {
      return param_info.param.name;
    });

TEST(TerminalWriter, LeavesTheRestOfAGraphicsCommandForAWayBackAfterAPartWrite) {
  // A pipe that takes only part of a graphics command: a way back now
  // would first finish that command.
  Pipe pipe;
  test_support::FakeClock clock(0);
  TerminalWriter writer(clock);
  writer.attach(pipe.fd());
  const std::string fill = numbered(pipe.capacity() - 10);
  writer.pending() = fill + "\x1b_Ga=T,f=24;a2VzdHJh\x1b\\";
  writer.write_now();
  ASSERT_EQ(writer.unwritten(), "4;a2VzdHJh\x1b\\");
  EXPECT_EQ(TerminalRestore::sequence_rest(), "4;a2VzdHJh\x1b\\");
  // Once all has gone, there is nothing begun.
  pipe.read();
  writer.write_now();
  EXPECT_TRUE(writer.empty());
  EXPECT_EQ(TerminalRestore::sequence_rest(), "");
}

TEST(TerminalWriter, WaitsForATerminalOnlyUntilTheDeadline) {
  Pipe pipe;
  test_support::FakeClock clock(0);
  EXPECT_EQ(wait_for_terminal(pipe.fd(), POLLOUT, 10 * millisecond, clock), TerminalWait::ready);
  const std::string fill = numbered(pipe.capacity());
  ASSERT_EQ(::write(pipe.fd(), fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
  EXPECT_EQ(wait_for_terminal(pipe.fd(), POLLOUT, 10 * millisecond, clock),
            TerminalWait::timed_out);
  // A deadline past is no wait at all.
  clock.work(20 * millisecond);
  EXPECT_EQ(wait_for_terminal(pipe.fd(), POLLOUT, 10 * millisecond, clock),
            TerminalWait::timed_out);
}

}  // namespace
}  // namespace front_ends::terminal
