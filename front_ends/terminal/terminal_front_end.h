// The terminal the program was started from as its display: the picture
// on the alternate screen as kitty graphics, sixel or coloured half-block
// cells, whichever the terminal answers it can show best (or
// KESTRA1_TERMINAL asks for), keys read in raw mode.
//
// While it is open the terminal's modes, screen and keyboard protocol are
// the program's; every way out hands them back as they were: the normal
// end, a run-time error, SIGTERM or SIGHUP (which end the program after
// the frame, as a closed window does), and a fatal signal, after which the
// signal goes on to do what it would have done. Handing back includes what
// the picture's mode changed: images deleted with their shared memory, the
// indexed colours and the sixel registers' mode as they were. A stop
// (SIGTSTP) gives the terminal back too, and the picture returns when the
// program is continued.
#pragma once

#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front_ends/terminal/answer_ledger.h"
#include "front_ends/terminal/terminal_input.h"
#include "front_ends/terminal/terminal_picture.h"
#include "front_ends/terminal/terminal_queries.h"
#include "front_ends/terminal/terminal_writer.h"
#include "host/host_signals.h"
#include "host/monotonic_clock.h"
#include "machine/front_end.h"
#include "machine/refresh_clock.h"

namespace front_ends::terminal {

class TerminalFrontEnd final : public machine::FrontEnd {
 public:
  explicit TerminalFrontEnd(machine::Pace pace = machine::Pace::full);
  // Paced on `clock` instead of the monotonic clock, which every wait for
  // the terminal (keys, replies, answers, writes) reads too.
  explicit TerminalFrontEnd(machine::HostClock& clock, machine::Pace pace = machine::Pace::full);
  ~TerminalFrontEnd() override;

  // Whether standard output is a terminal that can show colour: TERM is
  // set and is not "dumb".
  static bool terminal_available();

  bool open_display() override;
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override;
  void close_display() override;
  [[nodiscard]] std::string failure() const override { return failure_; }
  // Asked for by name (--terminal): then standard output not being a
  // terminal is worth a line too, not only a terminal that cannot serve.
  void set_named(bool named) { named_ = named; }

  // What a run cost, for measuring.
  [[nodiscard]] long frames_written() const { return frames_written_; }
  [[nodiscard]] long frames_skipped() const { return frames_skipped_; }

  // How long after the start's wait for answers late ones may still come.
  static constexpr auto late_reply_wait = std::chrono::seconds(2);
  // How long the start waits for the terminal to answer its queries; one
  // that has not answered by then gets cells.
  static constexpr auto query_wait = std::chrono::milliseconds(300);
  // How long the questions asked after the first answers wait for theirs:
  // this many times the first answers' round trip, within these bounds.
  static constexpr int follow_up_round_trips = 3;
  static constexpr auto least_follow_up_wait = std::chrono::milliseconds(150);
  // How long tmux's client may take to say what its terminal takes.
  static constexpr auto tmux_answer_wait = std::chrono::milliseconds(200);
  // How long the end waits for the answers to the last frames' questions,
  // twice the slowest answer seen, within these bounds.
  static constexpr machine::Nanoseconds last_answers_least_wait_ns = 250'000'000;
  static constexpr machine::Nanoseconds last_answers_most_wait_ns = 2'000'000'000;

 private:
  [[nodiscard]] std::string why_unavailable() const;
  void apply_terminal_size();
  void resume_picture();
  // Pushes the kitty keyboard mode where the terminal speaks it and it is
  // not pushed already.
  void push_keyboard_mode();
  // Writes `text` ahead of the frames, waiting for the terminal a while.
  bool write_soon(std::string_view text);
  // Writes what is pending that the terminal takes now.
  void write_now();
  // The terminal has hung up or cannot be written.
  [[nodiscard]] bool gone() const { return hung_up_ || output_.hung_up(); }
  void read_keys(machine::KeyboardController& keyboard);
  void take_late_answers();
  void query_terminal();
  // Reads replies until `replies` device attributes have come in all, or
  // the deadline, or (unless told otherwise) an end is requested.
  void await_device_attributes(long replies, machine::Nanoseconds deadline,
                               bool stop_at_end_request = true);
  // Appends the kitty graphics questions to `out`, offering a new object
  // in question_object_; with device attributes after them where they are
  // a write of their own (whose answer the caller counts as owed).
  void ask_kitty_graphics(std::string& out, bool own_write);
  // Writes questions that end with device attributes and waits up to
  // `wait` for their answer.
  void ask_and_await(std::string_view questions, machine::Nanoseconds wait_ns);
  void change_to_kitty();
  [[nodiscard]] bool may_ask_kitty_graphics() const;
  void start_up_answered_late();
  void wait_for_last_answers();
  // Chooses the picture's size from what the link was measured to carry.
  void follow_link();

  int tty_ = -1;
  bool open_ = false;
  bool named_ = false;
  std::string failure_;  // why the last open_display failed
  bool kitty_keyboard_ = false;
  bool kitty_asked_ = false;
  bool hung_up_ = false;  // reading found the terminal gone
  std::unique_ptr<TerminalPicture> picture_;
  // Every question the terminal owes an answer to, and the pacing by them.
  AnswerLedger answers_;
  // What the last frame at the current size took.
  std::size_t last_frame_bytes_ = 0;
  bool cleared_for_detail_ = false;
  FrameRate frame_rate_;
  // The shared-memory question's object, until the picture holds it.
  std::unique_ptr<SharedMemoryObject> question_object_;
  host::MonotonicClock monotonic_clock_;
  machine::HostClock& clock_;
  machine::RefreshClock refreshes_;
  TerminalWriter output_;
  TerminalInput input_;
  long frames_written_ = 0;
  long frames_skipped_ = 0;
};

}  // namespace front_ends::terminal
