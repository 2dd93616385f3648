#include "host/host_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <iterator>

namespace host {

namespace {

// The signals that would end the process and that a restorer must see
// first; they then take their course.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,    SIGABRT, SIGTRAP,
                                 SIGSYS,  SIGXCPU, SIGXFSZ,   SIGALRM,   SIGUSR1, SIGUSR2,
                                 SIGPIPE, SIGPROF, SIGVTALRM, SIGSTKFLT, SIGPWR};
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};
// Taken with a restorer besides the fatal ones: quit, resize, stop, continue.
constexpr int terminal_signals[] = {SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};

// What the handlers share. The handlers set only the flags; the rest is
// written before the handlers that read it are installed.
std::atomic<bool> end_was_requested{false};
std::atomic<bool> was_resized{false};
std::atomic<bool> was_continued{false};
std::atomic<bool> holding_stops{false};
std::atomic<bool> stop_pending{false};
std::atomic<const Restorer*> restorer{nullptr};
std::atomic<void (*)()> clean_up{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<const Restorer*>::is_always_lock_free &&
                  std::atomic<void (*)()>::is_always_lock_free,
              "signal handlers read these");

struct SavedAction {
  int signal;
  struct sigaction action;
};
// Room for every signal either way of taking them installs, each once.
constexpr std::size_t most_saved_actions =
    std::size(ending_signals) + std::size(fatal_signals) + std::size(terminal_signals);
SavedAction saved_actions[most_saved_actions];
// Each entry is complete before the count that covers it is stored.
std::atomic<int> saved_action_count{0};

alignas(16) char alternate_stack[64 * 1024];
stack_t saved_stack{};
bool own_stack = false;

bool taken = false;
const void* holder = nullptr;  // who took them

void restorer_give_back() {
  const Restorer* installed = restorer.load(std::memory_order_acquire);
  if (installed != nullptr) {
    installed->give_back();
  }
}

const struct sigaction* previous_action(int signal) {
  const int count = saved_action_count.load(std::memory_order_acquire);
  for (int i = 0; i < count; ++i) {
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
  if (end_was_requested.exchange(true)) {
    on_fatal_signal(signal);
  }
}

// SIGINT, SIGTERM or SIGHUP where the program ends at once.
extern "C" void on_signal_to_end_at_once(int signal) {
  void (*const installed)() = clean_up.load(std::memory_order_acquire);
  if (installed != nullptr) {
    installed();
  }
  ::_exit(128 + signal);
}

extern "C" void on_resize(int /*signal*/) {
  was_resized.store(true);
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
  const Restorer* installed = restorer.load(std::memory_order_acquire);
  if (installed != nullptr) {
    installed->take_back();
  }
  was_continued.store(true);
}

// SIGTSTP: a stop asked for from outside (Ctrl-Z is only a key here).
// SIGCONT: continued, after any stop.
extern "C" void on_suspend_signal(int signal) {
  const int saved_errno = errno;
  if (signal == SIGCONT) {
    was_continued.store(true);
  } else if (holding_stops.load()) {
    stop_pending.store(true);
  } else {
    stop_now();
  }
  errno = saved_errno;
}

// Installs handler for signal unless the signal was ignored at start,
// with the signals of `blocked` held back while it runs.
void install(int signal, void (*handler)(int), std::initializer_list<int> blocked = {}) {
  struct sigaction found {};
  ::sigaction(signal, nullptr, &found);
  if (found.sa_handler == SIG_IGN) {
    return;
  }
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int held : blocked) {
    sigaddset(&action.sa_mask, held);
  }
  action.sa_flags = SA_ONSTACK;
  if (handler != SIG_IGN && signal != SIGWINCH) {
    // Handlers only set flags or end the program, so no call they
    // interrupt needs restarting differently.
    action.sa_flags |= SA_RESTART;
  }
  const int count = saved_action_count.load(std::memory_order_relaxed);
  if (static_cast<std::size_t>(count) >= std::size(saved_actions)) {
    return;  // a signal not counted in most_saved_actions stays as it was
  }
  saved_actions[count] = SavedAction{signal, found};
  saved_action_count.store(count + 1, std::memory_order_release);
  ::sigaction(signal, &action, nullptr);
}

// Ready for a new taking: nothing asked, nothing saved.
void start_taking() {
  end_was_requested.store(false);
  was_resized.store(false);
  was_continued.store(false);
  holding_stops.store(false);
  stop_pending.store(false);
  saved_action_count.store(0);
}

}  // namespace

void HostSignals::take_over(const void* owner, const Restorer* restorer_to_call) {
  if (taken) {
    return;
  }
  start_taking();
  restorer.store(restorer_to_call, std::memory_order_release);
  install(SIGINT, SIG_IGN);
  install(SIGTERM, on_ending_signal);
  install(SIGHUP, on_ending_signal);
  if (restorer_to_call != nullptr) {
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
    static_assert(std::size(terminal_signals) == 4, "each is installed below");
    install(SIGQUIT, SIG_IGN);
    install(SIGWINCH, on_resize);
    install(SIGTSTP, on_suspend_signal);
    install(SIGCONT, on_suspend_signal);
  }
  taken = true;
  holder = owner;
}

void HostSignals::end_at_once(const void* owner, void (*clean_up_to_call)()) {
  if (taken) {
    return;
  }
  start_taking();
  clean_up.store(clean_up_to_call, std::memory_order_release);
  // A second signal waits for the clean-up the first began.
  for (const int s : ending_signals) {
    install(s, on_signal_to_end_at_once, {SIGINT, SIGTERM, SIGHUP});
  }
  taken = true;
  holder = owner;
}

void HostSignals::give_back(const void* owner) {
  if (!taken || owner != holder) {
    return;
  }
  for (int i = saved_action_count.load() - 1; i >= 0; --i) {
    ::sigaction(saved_actions[i].signal, &saved_actions[i].action, nullptr);
  }
  saved_action_count.store(0);
  if (own_stack) {
    ::sigaltstack(&saved_stack, nullptr);
    own_stack = false;
  }
  restorer.store(nullptr);
  clean_up.store(nullptr);
  taken = false;
  holder = nullptr;
}

const void* HostSignals::owner() {
  return holder;
}

bool HostSignals::end_requested() {
  return end_was_requested.load();
}

bool HostSignals::take_resized() {
  return was_resized.exchange(false);
}

bool HostSignals::take_continued() {
  return was_continued.exchange(false);
}

void HostSignals::hold_stops() {
  holding_stops.store(true);
}

void HostSignals::release_stops() {
  holding_stops.store(false);
  if (stop_pending.exchange(false)) {
    const int saved_errno = errno;
    stop_now();
    errno = saved_errno;
  }
}

}  // namespace host
