// Stands in for a shell with job control between a pseudo-terminal and the
// program: runs it as the terminal's foreground job, takes the terminal
// back when the job stops, and on SIGUSR1 (the test's "fg") gives it to the
// job again and continues it. Ends as the job ended.
//
// Usage: job_control_stand_in program [arguments...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

volatile sig_atomic_t continue_asked = 0;

extern "C" void on_continue_asked(int /*signal*/) {
  continue_asked = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: job_control_stand_in program [arguments...]\n", stderr);
    return 2;
  }
  // A shell changes the terminal's foreground job from the background too.
  ::signal(SIGTTOU, SIG_IGN);
  struct sigaction on_usr1 {};
  on_usr1.sa_handler = on_continue_asked;
  sigemptyset(&on_usr1.sa_mask);
  ::sigaction(SIGUSR1, &on_usr1, nullptr);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigset_t unblocked;
  ::sigprocmask(SIG_BLOCK, &usr1, &unblocked);

  const pid_t job = ::fork();
  if (job < 0) {
    return 2;
  }
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    ::signal(SIGTTOU, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(STDIN_FILENO, job);
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) != job) {
      return 2;
    }
    if (WIFEXITED(status)) {
      return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
      ::signal(WTERMSIG(status), SIG_DFL);
      ::raise(WTERMSIG(status));
      return 2;
    }
    // Stopped: the terminal is the shell's until the job is continued.
    ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    while (continue_asked == 0) {
      ::sigsuspend(&unblocked);
    }
    continue_asked = 0;
    ::tcsetpgrp(STDIN_FILENO, job);
    ::kill(-job, SIGCONT);
  }
}
