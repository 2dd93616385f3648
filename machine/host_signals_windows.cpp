#include <windows.h>

#include <atomic>

#include "machine/host_signals.h"

namespace machine {

namespace {

std::atomic<bool> end_event_arrived{false};
// Set by give_back(): the program has made its end.
HANDLE end_made = nullptr;

// The console calls this on a thread of its own. Windows ends the process
// once the handler of a close, logoff or shutdown returns (or after about
// five seconds), so the handler waits for the program's own end first.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;  // held back: nothing happens
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      end_event_arrived = true;
      if (end_made != nullptr) {
        constexpr DWORD within_the_grace_period_ms = 4000;
        ::WaitForSingleObject(end_made, within_the_grace_period_ms);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void HostSignals::take_over() {
  if (taken_over_) {
    return;
  }
  end_event_arrived = false;
  if (end_made == nullptr) {
    end_made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  } else {
    ::ResetEvent(end_made);
  }
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
  taken_over_ = true;
}

void HostSignals::give_back() {
  if (!taken_over_) {
    return;
  }
  ::SetConsoleCtrlHandler(on_console_event, FALSE);
  if (end_made != nullptr) {
    ::SetEvent(end_made);
  }
  taken_over_ = false;
}

bool HostSignals::end_requested() {
  return end_event_arrived;
}

}  // namespace machine
