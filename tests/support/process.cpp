/*
 * Starts child programs and opens pseudo-terminals. run_process forks, points the child's two
 * output streams at pipes, reads both until they close and only then waits for the exit status. It
 * throws when a pipe or fork fails, while open_pseudo_terminal reports failure through its
 * descriptors.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace test_support {

PseudoTerminal open_pseudo_terminal() {
  PseudoTerminal ends;
  ends.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (ends.master >= 0 && ::grantpt(ends.master) == 0 && ::unlockpt(ends.master) == 0) {
    ends.terminal = ::open(::ptsname(ends.master), O_RDWR | O_NOCTTY);
  }
  // If a step after posix_openpt fails, the master is closed here, so a caller sees both ends as
  // -1.
  if (ends.terminal < 0 && ends.master >= 0) {
    ::close(ends.master);
    ends.master = -1;
  }
  return ends;
}

ProcessResult run_process(const std::vector<std::string>& argv) {
  int out[2];
  int err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Built before the fork: the child only rewires its output and execs.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) {
    args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::close(out[0]);
    ::close(err[0]);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  ProcessResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.standard_output, &result.standard_error};
  int open_pipes = 2;
  // Both pipes are drained together: a child blocked on a full one would never get to close the
  // other.
  while (open_pipes > 0) {
    if (::poll(fds, 2, -1) < 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read too, since bytes may remain; a read of 0 retires the pipe, and poll
      // ignores descriptor -1.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open_pipes;
        }
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Death by a signal gives -1; a failed execv gives 127.
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace test_support
