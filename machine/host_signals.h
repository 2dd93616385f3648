// The host's ways of ending a process, held back while the program animates.
//
// The interrupt key of the terminal that started the program (SIGINT) does
// nothing, as Ctrl-C and Ctrl-Break do nothing to the animation. A request to
// terminate (SIGTERM) or a hang-up (SIGHUP) is turned into the normal end:
// the front-end sees end_requested() at its next refresh and the program
// gives the display back before it exits. A signal that was ignored at start
// stays ignored. give_back() puts every disposition
// back exactly as it was found.
//
// On Windows (host_signals_windows.cpp) the console's control events stand
// in for the signals: Ctrl-C and Ctrl-Break do nothing, closing the console
// window, logging off and shutting down take the normal end.
#pragma once

namespace machine {

class HostSignals {
 public:
  HostSignals() = default;
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;
  ~HostSignals() { give_back(); }

  // Idempotent while taken over.
  void take_over();
  void give_back();
  // Whether SIGTERM or SIGHUP (or their console events) arrived since
  // take_over().
  [[nodiscard]] static bool end_requested();

 private:
  bool taken_over_ = false;
};

}  // namespace machine
