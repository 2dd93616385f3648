// The one owner of the process's signal dispositions: the host's ways of
// ending, interrupting and stopping a process, for both programs.
//
// There is one set of dispositions per process, so HostSignals is never
// made: all it has is the process's, and each of its functions is static.
// A program takes the signals one of two ways, and gives them back with
// give_back(), which puts every disposition back exactly as it was found.
// Whoever takes them names itself as their owner (a front-end passes
// this), and only that owner gives them back: a front-end that tried and
// failed, or one closed after another took them, leaves them to the one
// that holds them, whatever order the front-ends are closed in.
// Either way a signal that was ignored at start stays ignored, whatever it
// is: whoever started the program (nohup, a parent ignoring SIGPIPE)
// wanted it so.
//
// take_over(), while the program animates: the interrupt key (SIGINT) does
// nothing, as Ctrl-C and Ctrl-Break do nothing to the animation. A request
// to terminate (SIGTERM) or a hang-up (SIGHUP) is turned into the normal
// end: the front-end sees end_requested() at its next refresh and the
// program gives the display back before it exits; a second one while the
// first still waits (the program is not reaching its frames: a key wait,
// say) ends it at once.
//
// A front-end that changes something of the host which must be put back on
// every way out (the terminal's modes and screen) hands in a Restorer. Then
// the owner also takes the fatal signals, which first give the host back
// and then do what they would have done; the quit key (SIGQUIT), which does
// nothing; a stop (SIGTSTP), which gives the host back, stops, and on being
// continued takes it again; and the terminal's resizes.
//
// end_at_once(), for a program that leaves files behind half written (the
// capture tool): SIGINT, SIGTERM and SIGHUP run its clean-up and end the
// process at once, with 128 + the signal's number.
//
// What a handler reads is published to it with atomics: a handler may run
// at any instruction of the thread it interrupts, or on another thread.
//
// A host without these signals (Windows) provides the same class over its
// console's control events: the interface says what the program needs,
// not how.
#pragma once

namespace host {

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
  HostSignals() = delete;

  // Nothing while taken, by this owner or another. The restorer, if any, is
  // the owner's.
  static void take_over(const void* owner, const Restorer* restorer = nullptr);
  // `clean_up` is called from a signal handler: async-signal-safe.
  static void end_at_once(const void* owner, void (*clean_up)());
  // Nothing unless owner holds them.
  static void give_back(const void* owner);
  // Who holds them, or null.
  [[nodiscard]] static const void* owner();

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

}  // namespace host
