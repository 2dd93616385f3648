// The one owner of the process's signal dispositions while the program
// animates: the host's ways of ending, interrupting and stopping a process.
//
// The interrupt key (SIGINT) does nothing, as Ctrl-C and Ctrl-Break do
// nothing to the animation. A request to terminate (SIGTERM) or a hang-up
// (SIGHUP) is turned into the normal end: the front-end sees end_requested()
// at its next refresh and the program gives the display back before it
// exits; a second one while the first still waits (the program is not
// reaching its frames: a key wait, say) ends it at once. A signal that was
// ignored at start stays ignored, whatever it is: whoever started the
// program (nohup, a parent ignoring SIGPIPE) wanted it so. give_back() puts
// every disposition back exactly as it was found.
//
// A front-end that changes something of the host which must be put back on
// every way out (the terminal's modes and screen) hands in a Restorer. Then
// the owner also takes the fatal signals, which first give the host back
// and then do what they would have done; the quit key (SIGQUIT), which does
// nothing; a stop (SIGTSTP), which gives the host back, stops, and on being
// continued takes it again; and the terminal's resizes.
//
// A host without these signals (Windows) provides the same class over its
// own means: the interface says what the program needs, not how.
#pragma once

namespace machine {

// Called from signal handlers: async-signal-safe, and each idempotent.
struct Restorer {
  // Puts back what the front-end changed of the host.
  void (*give_back)();
  // After a stop, once continued: takes the host again, as far as it can
  // without writing to it.
  void (*take_back)();
};

class HostSignals {
 public:
  HostSignals() = default;
  HostSignals(const HostSignals&) = delete;
  HostSignals& operator=(const HostSignals&) = delete;
  ~HostSignals() { give_back(); }

  // Idempotent while taken over. One owner per process: the restorer, if
  // any, is the installed front-end's.
  void take_over(const Restorer* restorer = nullptr);
  void give_back();

  // Whether SIGTERM or SIGHUP arrived since take_over().
  [[nodiscard]] static bool end_requested();
  // Whether the terminal was resized, or the program continued after a
  // stop, since the last call; each call clears its flag.
  [[nodiscard]] static bool take_resized();
  [[nodiscard]] static bool take_continued();

  // Between these a stop waits, so that nothing written to the host can
  // follow the restorer's give_back; a stop that arrived meanwhile is taken
  // in release_stops().
  static void hold_stops();
  static void release_stops();
};

}  // namespace machine
