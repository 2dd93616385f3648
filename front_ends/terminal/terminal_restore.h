// The terminal given back as the program found it, on every way out.
//
// While the program shows its picture the terminal is in raw mode, with no
// echo and no signal keys, its own description non-blocking, on the
// alternate screen with the cursor hidden and maybe a keyboard protocol
// pushed, and what the picture's mode changed (images shown, the indexed
// colours, shared memory the terminal may not have taken). give_back_now()
// undoes all of that: at the normal end, at a
// run-time error, at exit, at a fatal signal and before a stop; it writes
// with plain system calls only, so a signal handler may call it, and never
// waits longer than give_back_wait_ms for a terminal that is not reading.
// take_back_now() takes the modes again after a stop, from the ones the
// shell left meanwhile, and the front-end then draws its picture again.
//
// One terminal per process: the state lives where a signal handler can
// reach it.
#pragma once

#include <termios.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_signals.h"

namespace front_ends::terminal {

// The picture's screen: the alternate screen, the cursor hidden.
inline constexpr std::string_view enter_picture_screen =
    "\x1b[?1049h"  // the alternate screen
    "\x1b[?25l"    // cursor hidden
    "\x1b[0m\x1b[2J";
// Disambiguated keys, event types, and every key as an escape code, so
// letters and Enter report their releases too. The protocol keeps a stack
// of modes for each screen: pushed and popped on the alternate screen.
inline constexpr std::string_view push_kitty_keyboard = "\x1b[>11u";
inline constexpr std::string_view pop_kitty_keyboard = "\x1b[<u";
inline constexpr std::string_view leave_picture_screen =
    "\x1b[0m"       // colours reset
    "\x1b[?25h"     // cursor shown
    "\x1b[?1049l";  // the main screen, with its cursor where it was

class TerminalRestore {
 public:
  // Records the modes of `tty` and puts it in raw, non-blocking mode;
  // false, changing nothing, when its modes cannot be read.
  static bool take(int tty);
  // What puts the picture's own changes back, written on the alternate
  // screen before the keyboard protocol is popped and the screen left; at
  // most max_leave_text bytes, else ignored. Room for the 256 indexed
  // colours given back one by one.
  static void set_leave_text(std::string_view text);
  static constexpr std::size_t max_leave_text = 12 * 1024;
  // The front-end has written the way back itself: a handler that comes
  // after writes none of it again, and only waits for the answers and puts
  // the modes back.
  static void leave_written();

  // The rest of a graphics command a write left begun (the terminal has
  // read its start), which any way back writes first: kitty reads an APC
  // to its ST whatever comes, so a cut-off command would swallow the way
  // back, where every other sequence ends at the leave text's CAN. At
  // most max_sequence_rest bytes, else only the ST, which ends the command
  // cut off; empty when no command is begun.
  static void set_sequence_rest(std::string_view rest);
  static constexpr std::size_t max_sequence_rest = 8 * 1024;
  // What a way back would write of it now.
  [[nodiscard]] static std::string_view sequence_rest();

  // How long any way back waits for a terminal that has stopped reading,
  // as an SSH channel does while its window is full: longer than a link
  // takes to drain what the program had sent, and short enough that a
  // crash does not hold the user for long.
  static constexpr long give_back_wait_ms = 10'000;

  // The kitty keyboard protocol's mode, pushed once per picture screen and
  // popped once: note_keyboard_pushed() once the push is written;
  // take_keyboard_pop() says whether a pop is owed, and owes it no more.
  static void note_keyboard_pushed();
  [[nodiscard]] static bool keyboard_pushed();
  [[nodiscard]] static bool take_keyboard_pop();

  // Bytes that giving back for a stop read while it waited for the
  // terminal's answers and that were none (a key typed just before the
  // stop): the front-end takes them as input once continued. Copies at
  // most `capacity` bytes to `out`; call with stops held.
  static std::size_t take_kept_input(std::uint8_t* out, std::size_t capacity);
  static constexpr std::size_t max_kept_input = 1024;
  // Files removed at the end, such as shared memory the terminal may not
  // have taken; at most max_leftover_files, each shorter than
  // max_leftover_path, others ignored. Each is removed only if it is still
  // the file it was when handed over. Room for a kitty picture's two
  // frames and the start's shared-memory question.
  static void set_leftover_files(const std::vector<std::string>& files);
  static constexpr std::size_t max_leftover_files = 3;
  static constexpr std::size_t max_leftover_path = 128;

  // Where to read how many questions the terminal still owes answers to
  // (AnswerLedger::published(): -1 when it is not asked), until finish().
  // Giving back asks one more and waits a while for all of them, so that
  // none reaches the shell as if typed.
  static void read_answers_owed_from(const std::atomic<long>* owed);
  // Safe in a signal handler; idempotent.
  static void give_back_now();
  static void take_back_now();

  // At the end: given back without the leave text, which the front-end
  // wrote itself, and the terminal forgotten.
  static void finish();

  // Whether the screen was given back since the picture was last entered:
  // then what is still owed of a frame belongs to a screen no longer there.
  [[nodiscard]] static bool screen_given_back();
  // The front-end has entered its picture screen again.
  static void screen_taken_back();

  // For the owner of the signals.
  static const host::Restorer restorer;
};

// Raw mode from the modes found: no echo, no line editing, no signal keys,
// no flow control; reads return at once.
termios raw_modes(const termios& start);

}  // namespace front_ends::terminal
