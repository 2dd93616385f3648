#include <signal.h>

#include <utility>

#include "machine/host_signals.h"

namespace machine {

namespace {

volatile sig_atomic_t end_signal_arrived = 0;

// The dispositions found at take_over(); the process has one set of them.
struct sigaction saved_interrupt {};
struct sigaction saved_terminate {};
struct sigaction saved_hang_up {};

extern "C" void note_end_signal(int /*signal_number*/) {
  end_signal_arrived = 1;
}

}  // namespace

void HostSignals::take_over() {
  if (taken_over_) {
    return;
  }
  end_signal_arrived = 0;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &saved_interrupt);

  struct sigaction note {};
  note.sa_handler = note_end_signal;
  sigemptyset(&note.sa_mask);
  note.sa_flags = SA_RESTART;
  // A signal ignored at start (nohup's SIGHUP) stays ignored: whoever
  // started the program wanted it so.
  for (auto [number, saved] :
       {std::pair{SIGTERM, &saved_terminate}, std::pair{SIGHUP, &saved_hang_up}}) {
    ::sigaction(number, nullptr, saved);
    if (saved->sa_handler != SIG_IGN) {
      ::sigaction(number, &note, nullptr);
    }
  }
  taken_over_ = true;
}

void HostSignals::give_back() {
  if (!taken_over_) {
    return;
  }
  ::sigaction(SIGHUP, &saved_hang_up, nullptr);
  ::sigaction(SIGTERM, &saved_terminate, nullptr);
  ::sigaction(SIGINT, &saved_interrupt, nullptr);
  taken_over_ = false;
}

bool HostSignals::end_requested() {
  return end_signal_arrived != 0;
}

}  // namespace machine
