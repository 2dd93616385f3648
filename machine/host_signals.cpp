#include "machine/host_signals.h"

#include <signal.h>

#include <cerrno>
#include <iterator>

namespace machine {

namespace {

// The signals that would end the process and that a restorer must see
// first; they then take their course.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,    SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGXFSZ,   SIGALRM,   SIGUSR1, SIGUSR2,
                                 SIGPIPE, SIGPROF, SIGVTALRM, SIGSTKFLT, SIGPWR};

// What the handlers share. Plain data, set up before the handlers are
// installed; the handlers set only its flags.
struct SharedState {
  volatile sig_atomic_t end_requested;
  volatile sig_atomic_t resized;
  volatile sig_atomic_t continued;
  volatile sig_atomic_t holding_stops;
  volatile sig_atomic_t stop_pending;
  const Restorer* restorer;
};
SharedState shared;

struct SavedAction {
  int signal;
  struct sigaction action;
};
SavedAction saved_actions[std::size(fatal_signals) + 8];
int saved_action_count = 0;

alignas(16) char alternate_stack[64 * 1024];
stack_t saved_stack{};
bool own_stack = false;

void restorer_give_back() {
  if (shared.restorer != nullptr) {
    shared.restorer->give_back();
  }
}

const struct sigaction* previous_action(int signal) {
  for (int i = 0; i < saved_action_count; ++i) {
    if (saved_actions[i].signal == signal) {
      return &saved_actions[i].action;
    }
  }
  return nullptr;
}

// A fatal signal: the host back first, then the signal does what it would
// have done without this program's handler.
extern "C" void on_fatal_signal(int signal) {
  const int saved_errno = errno;
  restorer_give_back();
  const struct sigaction* previous = previous_action(signal);
  if (previous != nullptr && previous->sa_handler != SIG_IGN) {
    ::sigaction(signal, previous, nullptr);
  } else {
    ::signal(signal, SIG_DFL);
  }
  // Sent signals come again once this handler returns; a fault comes again
  // as its instruction runs again.
  ::raise(signal);
  errno = saved_errno;
}

// SIGTERM or SIGHUP: the program ends after the frame; a second one while
// the first still waits ends it at once.
extern "C" void on_ending_signal(int signal) {
  if (shared.end_requested != 0) {
    on_fatal_signal(signal);
    return;
  }
  shared.end_requested = 1;
}

extern "C" void on_resize(int /*signal*/) {
  shared.resized = 1;
}

// Gives the host back, stops as the stop signal would have, and once
// continued takes the host again.
void stop_now() {
  restorer_give_back();
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &default_action, &ours);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  sigset_t before;
  ::sigprocmask(SIG_UNBLOCK, &stop_only, &before);
  // Stops here. Where no shell could continue the program (an orphaned
  // process group) the stop is discarded and the program goes on at once.
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  // Taken again here, before the interrupted call goes on: left given back,
  // a read of the terminal would wait for a whole line.
  if (shared.restorer != nullptr) {
    shared.restorer->take_back();
  }
  shared.continued = 1;
}

// SIGTSTP: a stop asked for from outside (Ctrl-Z is only a key here).
// SIGCONT: continued, after any stop.
extern "C" void on_suspend_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGCONT) {
    shared.continued = 1;
  } else if (shared.holding_stops != 0) {
    shared.stop_pending = 1;
  } else {
    stop_now();
  }
  errno = saved_errno;
}

// Installs handler for signal unless the signal was ignored at start.
void install(int signal, void (*handler)(int)) {
  struct sigaction found {};
  ::sigaction(signal, nullptr, &found);
  if (found.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  if (handler != SIG_IGN && signal != SIGWINCH) {
    // Handlers only set flags or end the program, so no call they
    // interrupt needs restarting differently.
    action.sa_flags |= SA_RESTART;
  }
  SavedAction& saved = saved_actions[saved_action_count++];
  saved.signal = signal;
  saved.action = found;
  ::sigaction(signal, &action, nullptr);
}

bool taken_over = false;

}  // namespace

void HostSignals::take_over(const Restorer* restorer) {
  if (taken_over) {
    return;
  }
  shared.end_requested = 0;
  shared.resized = 0;
  shared.continued = 0;
  shared.holding_stops = 0;
  shared.stop_pending = 0;
  shared.restorer = restorer;
  saved_action_count = 0;
  install(SIGINT, SIG_IGN);
  install(SIGTERM, on_ending_signal);
  install(SIGHUP, on_ending_signal);
  if (restorer != nullptr) {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
      stack_t mine{};
      mine.ss_sp = alternate_stack;
      mine.ss_size = sizeof alternate_stack;
      own_stack = ::sigaltstack(&mine, &saved_stack) == 0;
    }
    for (const int s : fatal_signals) {
      install(s, on_fatal_signal);
    }
    install(SIGQUIT, SIG_IGN);
    install(SIGWINCH, on_resize);
    install(SIGTSTP, on_suspend_signal);
    install(SIGCONT, on_suspend_signal);
  }
  taken_over = true;
}

void HostSignals::give_back() {
  if (!taken_over) {
    return;
  }
  for (int i = saved_action_count - 1; i >= 0; --i) {
    ::sigaction(saved_actions[i].signal, &saved_actions[i].action, nullptr);
  }
  saved_action_count = 0;
  if (own_stack) {
    ::sigaltstack(&saved_stack, nullptr);
    own_stack = false;
  }
  shared.restorer = nullptr;
  taken_over = false;
}

bool HostSignals::end_requested() {
  return shared.end_requested != 0;
}

bool HostSignals::take_resized() {
  const bool resized = shared.resized != 0;
  shared.resized = 0;
  return resized;
}

bool HostSignals::take_continued() {
  const bool continued = shared.continued != 0;
  shared.continued = 0;
  return continued;
}

void HostSignals::hold_stops() {
  shared.holding_stops = 1;
}

void HostSignals::release_stops() {
  shared.holding_stops = 0;
  if (shared.stop_pending != 0) {
    const int saved_errno = errno;
    shared.stop_pending = 0;
    stop_now();
    errno = saved_errno;
  }
}

}  // namespace machine
