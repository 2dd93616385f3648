// The console's control events in the place of the POSIX signals: Ctrl-C
// and Ctrl-Break do nothing while the program animates; closing the
// console window, logging off and shutting down take the normal end. Where
// the program ends at once, Ctrl-C and Ctrl-Break end it as SIGINT would,
// the others as SIGTERM. There are no stops, resizes or fatal signals to
// take here.
#include <windows.h>

#include <atomic>
#include <csignal>

#include "host/host_signals.h"

namespace host {

namespace {

std::atomic<bool> end_event_arrived{false};
std::atomic<const Restorer*> installed_restorer{nullptr};
std::atomic<void (*)()> installed_clean_up{nullptr};
// Set by give_back(): the program has made its end.
HANDLE end_made = nullptr;
bool taken_over = false;
const void* holder = nullptr;  // who took them

// The console calls this on a thread of its own. Windows ends the process
// once the handler of a close, logoff or shutdown returns (or after about
// five seconds), so the handler waits for the program's own end first, and
// gives the host back itself if that end does not come in time.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return TRUE;  // held back: nothing happens
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
      end_event_arrived = true;
      constexpr DWORD within_the_grace_period_ms = 4000;
      if (::WaitForSingleObject(end_made, within_the_grace_period_ms) != WAIT_OBJECT_0) {
        const Restorer* restorer = installed_restorer;
        if (restorer != nullptr) {
          restorer->give_back();
        }
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Runs on a thread the console starts. The exit codes are those of the
// signals the POSIX build ends on for the same requests.
BOOL WINAPI on_console_event_to_end_at_once(DWORD event) {
  int exit_code = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      exit_code = 128 + SIGINT;
      break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      exit_code = 128 + SIGTERM;
      break;
    default:
      return FALSE;
  }
  void (*const clean_up)() = installed_clean_up;
  if (clean_up != nullptr) {
    clean_up();
  }
  ::ExitProcess(static_cast<UINT>(exit_code));
}

}  // namespace

void HostSignals::end_at_once(const void* owner, void (*clean_up)()) {
  if (taken_over) {
    return;
  }
  installed_clean_up = clean_up;
  ::SetConsoleCtrlHandler(on_console_event_to_end_at_once, TRUE);
  taken_over = true;
  holder = owner;
}

void HostSignals::take_over(const void* owner, const Restorer* restorer) {
  if (taken_over) {
    return;
  }
  end_event_arrived = false;
  installed_restorer = restorer;
  if (end_made == nullptr) {
    end_made = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  } else {
    ::ResetEvent(end_made);
  }
  ::SetConsoleCtrlHandler(on_console_event, TRUE);
  taken_over = true;
  holder = owner;
}

void HostSignals::give_back(const void* owner) {
  if (!taken_over || owner != holder) {
    return;
  }
  if (installed_clean_up != nullptr) {
    ::SetConsoleCtrlHandler(on_console_event_to_end_at_once, FALSE);
    installed_clean_up = nullptr;
  } else {
    ::SetConsoleCtrlHandler(on_console_event, FALSE);
    installed_restorer = nullptr;
    ::SetEvent(end_made);
  }
  taken_over = false;
  holder = nullptr;
}

const void* HostSignals::owner() {
  return holder;
}

bool HostSignals::end_requested() {
  return end_event_arrived;
}

bool HostSignals::take_resized() {
  return false;
}

bool HostSignals::take_continued() {
  return false;
}

void HostSignals::hold_stops() {}

void HostSignals::release_stops() {}

}  // namespace host
