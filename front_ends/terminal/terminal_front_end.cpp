#include "front_ends/terminal/terminal_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "front_ends/terminal/pixel_layout.h"
#include "front_ends/terminal/terminal_restore.h"
#include "front_ends/terminal/terminal_writer.h"
#include "front_ends/terminal/tmux_features.h"
#include "host/host_signals.h"

namespace front_ends::terminal {
namespace {

// CAN: ends whatever sequence an interrupted frame left half written, so
// what follows is read from its first byte.
constexpr char cancel_sequence = '\x18';
// Primary device attributes: after a frame, the question whose answer says
// the terminal has taken the frame.
constexpr std::string_view frame_question = "\x1b[c";

constexpr machine::Nanoseconds ns(std::chrono::nanoseconds duration) {
  return duration.count();
}

// How long a write at the start or after a stop waits for the terminal.
constexpr machine::Nanoseconds start_write_wait_ns = 1'000'000'000;

// What a way back writes first: a half-written frame cut off, then what
// the picture's mode changed.
std::string leave_text(const std::string& picture_restore) {
  std::string leave(1, cancel_sequence);
  leave.append(picture_restore);
  return leave;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(machine::Pace pace)
    : clock_(monotonic_clock_), refreshes_(clock_, pace), output_(clock_), input_(clock_) {}

TerminalFrontEnd::TerminalFrontEnd(machine::HostClock& clock, machine::Pace pace)
    : clock_(clock), refreshes_(clock_, pace), output_(clock_), input_(clock_) {}

bool TerminalFrontEnd::write_soon(std::string_view text) {
  return output_.write_by(text, clock_.now() + start_write_wait_ns);
}

void TerminalFrontEnd::write_now() {
  output_.write_now();
  answers_.publish(output_.empty());
}

TerminalFrontEnd::~TerminalFrontEnd() {
  close_display();
}

bool TerminalFrontEnd::terminal_available() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != '\0' &&
         std::string_view(term) != "dumb";
}

// Why standard output cannot show the picture, or empty when it can. Not a
// terminal at all is the expected way to fall back (output sent to a file
// or a pipe) and is worth a line only when the terminal was asked for.
std::string TerminalFrontEnd::why_unavailable() const {
  if (::isatty(STDOUT_FILENO) != 1) {
    return named_ ? "no terminal to show it on: standard output is not a terminal" : "";
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "the terminal cannot be told to show colour: TERM is not set";
  }
  if (std::string_view(term) == "dumb") {
    return "the terminal cannot show colour: TERM is dumb";
  }
  return {};
}

bool TerminalFrontEnd::open_display() {
  if (open_) {
    return true;
  }
  failure_.clear();
  if (!terminal_available()) {
    failure_ = why_unavailable();
    return false;
  }
  // A description of the terminal of our own, so that making it
  // non-blocking changes nothing for the shell that shares standard output.
  const char* name = ::ttyname(STDOUT_FILENO);
  if (name == nullptr) {
    failure_ = std::string("cannot name the terminal on standard output: ") + std::strerror(errno);
    return false;
  }
  tty_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (tty_ < 0) {
    failure_ = std::string("cannot open the terminal ") + name + ": " + std::strerror(errno);
    return false;
  }
  if (!TerminalRestore::take(tty_)) {
    failure_ =
        std::string("cannot put the terminal ") + name + " in raw mode: " + std::strerror(errno);
    ::close(tty_);
    tty_ = -1;
    return false;
  }
  output_.attach(tty_);
  TerminalRestore::set_leave_text(leave_text(""));
  answers_.publish(true);
  TerminalRestore::read_answers_owed_from(&answers_.published());
  host::HostSignals::take_over(this, &TerminalRestore::restorer);
  open_ = true;

  write_soon(enter_picture_screen);
  query_terminal();
  apply_terminal_size();
  return true;
}

void TerminalFrontEnd::await_device_attributes(long replies, machine::Nanoseconds deadline,
                                               bool stop_at_end_request) {
  std::uint8_t buffer[4096];
  while (input_.report().device_attributes_replies < replies &&
         !(stop_at_end_request && host::HostSignals::end_requested())) {
    const TerminalWait waited = wait_for_terminal(tty_, POLLIN, deadline, clock_);
    if (waited == TerminalWait::timed_out) {
      break;
    }
    if (waited == TerminalWait::interrupted) {
      continue;
    }
    const ssize_t n = ::read(tty_, buffer, sizeof buffer);
    if (n > 0) {
      // Keys typed meanwhile wait for the first refresh.
      input_.take({buffer, static_cast<std::size_t>(n)});
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;
    }
  }
}

void TerminalFrontEnd::ask_kitty_graphics(std::string& out, bool own_write) {
  // Three bytes the terminal can read if it shares this machine's memory;
  // it removes the object when it reads it. The object stays until the
  // device attributes after the question say it has answered, however
  // late that is.
  auto object = std::make_unique<SharedMemoryObject>();
  constexpr std::uint8_t one_pixel[3] = {0, 0, 0};
  const bool offered = object->create(shared_memory_folder, one_pixel);
  const std::string name = offered ? object->name() : std::string();
  out.append(own_write ? kitty_graphics_queries(name) : kitty_graphics_questions(name));
  kitty_asked_ = true;
  if (offered) {
    question_object_ = std::move(object);
  }
}

bool TerminalFrontEnd::may_ask_kitty_graphics() const {
  // tmux would keep the kitty questions as the pane's title; its own
  // answers, or TMUX, tell it.
  return !inside_tmux(std::getenv("TMUX")) && !input_.report().is_tmux();
}

void TerminalFrontEnd::ask_and_await(std::string_view questions, machine::Nanoseconds wait_ns) {
  // Answers that came before the question was written are not its own,
  // though a terminal that doubles its answers sends more.
  const long answered_before = input_.report().device_attributes_replies;
  write_soon(questions);
  answers_.start_up_asked();
  await_device_attributes(answered_before + 1, clock_.now() + wait_ns);
}

void TerminalFrontEnd::query_terminal() {
  const machine::Nanoseconds asked = clock_.now();
  machine::Nanoseconds bare_round_trip_ns = 0;
  // The kitty graphics questions go with the rest, so that a terminal far
  // away answers all in one round trip; not where the terminal may be tmux,
  // until its answers say it is not.
  std::string kitty_questions;
  if (!may_be_tmux(std::getenv("TMUX"), std::getenv("TERM"))) {
    ask_kitty_graphics(kitty_questions, false);
  }
  // The kitty keyboard protocol keeps a stack of modes for each screen, so
  // it is asked for on the alternate screen, where it is popped again.
  answers_.begin_start_up();
  write_soon(start_up_queries(kitty_questions));
  answers_.start_up_asked();
  await_device_attributes(1, asked + ns(query_wait));
  if (input_.report().device_attributes_seen) {
    // A terminal that has answered once answers the questions that depend
    // on its answers in about the same time again: they are waited for a
    // few round trips, not the whole start's wait.
    bare_round_trip_ns = clock_.now() - asked;
    const machine::Nanoseconds wait_ns = std::clamp(follow_up_round_trips * bare_round_trip_ns,
                                                    ns(least_follow_up_wait), ns(query_wait));
    if (!kitty_asked_ && may_ask_kitty_graphics()) {
      std::string questions;
      ask_kitty_graphics(questions, true);
      ask_and_await(questions, wait_ns);
    }
    const TerminalReport& report = input_.report();
    if (report.has_sixel() && !report.is_kitty()) {
      ask_and_await(sixel_register_query(), wait_ns);
    }
  }
  input_.await_replies_until(clock_.now() + ns(late_reply_wait));
  const TerminalReport& report = input_.report();
  answers_.start(report.device_attributes_replies, report.device_attributes_seen,
                 bare_round_trip_ns);
  // 24-bit colour where COLORTERM says so, or inside a tmux of this
  // machine (one elsewhere, over SSH, cannot be asked) where tmux says the
  // terminal it draws on takes it.
  const bool tmux_here = inside_tmux(std::getenv("TMUX"));
  const char* colorterm = std::getenv("COLORTERM");
  if (tmux_here && colour_depth_from_colorterm(colorterm) != ColourDepth::true_colour &&
      tmux_terminal_has_rgb(clock_.now() + ns(tmux_answer_wait), clock_)) {
    colorterm = "truecolor";
  }
  picture_ = std::make_unique<TerminalPicture>(
      choose_picture_mode(mode_request_from(std::getenv("KESTRA1_TERMINAL")), report, colorterm),
      report);
  kitty_keyboard_ = report.kitty_keyboard;
  push_keyboard_mode();
  write_soon(picture_->enter_text());
  if (answers_.start_up_owed() == 0) {
    question_object_.reset();
  }
  picture_->hold_question_object(std::move(question_object_));
  TerminalRestore::set_leave_text(leave_text(picture_->restore_text()));
}

void TerminalFrontEnd::take_late_answers() {
  if (answers_.take_replies(input_.report().device_attributes_replies, clock_.now())) {
    start_up_answered_late();
  }
}

void TerminalFrontEnd::start_up_answered_late() {
  if (!answers_.asking()) {
    // The terminal is one that answers after all; its frames are asked
    // about from now on.
    answers_.start_asking();
    if (!kitty_asked_ && may_ask_kitty_graphics()) {
      // Too late for the kitty questions at start, which are asked only
      // once the terminal is known not to be tmux: they go now, and their
      // answer can still bring kitty graphics.
      ask_kitty_graphics(output_.pending(), true);
      answers_.start_up_asked();
      picture_->hold_question_object(std::move(question_object_));
      return;
    }
  }
  if (input_.report().kitty_graphics && !picture_->is_kitty() &&
      mode_request_from(std::getenv("KESTRA1_TERMINAL")) == ModeRequest::automatic) {
    change_to_kitty();
    return;
  }
  if (picture_->holds_question_object()) {
    picture_->hold_question_object(nullptr);
    if (input_.report().kitty_shared_memory) {
      picture_->take_late_shared_memory_answer();
    }
  }
}

void TerminalFrontEnd::change_to_kitty() {
  // kitty answered after the start had chosen another mode: what that mode
  // changed is given back and the picture goes on in kitty graphics, in
  // shared memory where the terminal read the question's object.
  std::unique_ptr<SharedMemoryObject> question = picture_->release_question_object();
  std::string& out = output_.pending();
  out.append(1, cancel_sequence);
  out.append(picture_->restore_text());
  const TerminalReport& report = input_.report();
  picture_ = std::make_unique<TerminalPicture>(
      choose_picture_mode(ModeRequest::kitty, report, std::getenv("COLORTERM")), report);
  question.reset();
  output_.pending().append(picture_->enter_text());
  TerminalRestore::set_leave_text(leave_text(picture_->restore_text()));
  apply_terminal_size();
}

void TerminalFrontEnd::wait_for_last_answers() {
  // Over a link the answers to the last frames are still on their way, and
  // would reach the shell as if typed. One more question: once it is
  // answered, every one before it is.
  if (!answers_.asking() || gone() ||
      !output_.write_by(frame_question, clock_.now() + ns(std::chrono::milliseconds(100)))) {
    return;
  }
  const long expected = answers_.replies_when_answered(1);
  const machine::Nanoseconds wait_ns =
      std::clamp(2 * answers_.window().slowest_answer_ns(), last_answers_least_wait_ns,
                 last_answers_most_wait_ns);
  // The end may be a signal's: the answers are waited for all the same.
  await_device_attributes(expected, clock_.now() + wait_ns, false);
}

void TerminalFrontEnd::push_keyboard_mode() {
  // Pushed once for each time the screen is entered, whatever came
  // between: a stop the program could not see (SIGSTOP) popped nothing.
  if (!kitty_keyboard_ || TerminalRestore::keyboard_pushed()) {
    return;
  }
  host::HostSignals::hold_stops();
  if (write_soon(push_kitty_keyboard)) {
    TerminalRestore::note_keyboard_pushed();
  }
  host::HostSignals::release_stops();
}

void TerminalFrontEnd::resume_picture() {
  // Continued after a stop: the modes were taken again as the program went
  // on; the screen may hold anything by now, so the picture is drawn whole.
  TerminalRestore::take_back_now();
  TerminalRestore::screen_taken_back();
  output_.drop();
  // The screen and the keyboard mode go at once, so that the mode is
  // pushed on the picture's screen and counted only once it is.
  write_soon(enter_picture_screen);
  push_keyboard_mode();
  output_.pending().append(picture_->enter_text());
  answers_.forget_frames();
  frame_rate_.restart();  // the stop's time is no frame's
  answers_.publish(output_.empty());
  apply_terminal_size();
}

void TerminalFrontEnd::apply_terminal_size() {
  winsize size{};
  int columns = 80;
  int rows = 24;
  if (::ioctl(tty_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns = size.ws_col;
    rows = size.ws_row;
  }
  const TerminalReport& report = input_.report();
  const CellSize cell = cell_size_from(
      columns, rows, CellSize{report.cell_width_px, report.cell_height_px}, report.window_width_px,
      report.window_height_px, size.ws_xpixel, size.ws_ypixel);
  picture_->set_terminal_size(columns, rows, cell);
  std::string& out = output_.pending();
  out.append("\x1b[0m\x1b[2J");
  if (!picture_->fits()) {
    const std::string_view notice = too_small_notice;
    out.append("\x1b[1;1H");
    out.append(notice.substr(0, static_cast<std::size_t>(columns)));
  }
}

bool TerminalFrontEnd::refresh(const machine::FrameView& view,
                               machine::KeyboardController& keyboard) {
  // Until this refresh is due the terminal takes what it is still owed of
  // the frames before, as fast as it reads.
  const machine::Nanoseconds due = refreshes_.next_refresh();
  output_.write_until(due);
  answers_.publish(output_.empty());
  clock_.sleep_until(due);
  if (host::HostSignals::end_requested() || gone()) {
    return false;
  }
  if (host::HostSignals::take_continued()) {
    resume_picture();
  }
  if (output_.empty() && answers_.window().may_send(clock_.now())) {
    if (host::HostSignals::take_resized()) {
      apply_terminal_size();
    }
    follow_link();
    // The terminal has taken everything so far, and answered for all but
    // the frames it may still have on the way: this frame goes out. While
    // it has not, frames are skipped instead of piling up.
    std::string& out = output_.pending();
    if (picture_->encode(view, out)) {
      ++frames_written_;
      if (!out.empty() && answers_.asking()) {
        const std::size_t frame_bytes = out.size();
        if (!cleared_for_detail_) {
          last_frame_bytes_ = frame_bytes;
        }
        cleared_for_detail_ = false;
        out.append(frame_question);
        answers_.frame_asked(clock_.now(), frame_bytes);
      }
    } else {
      ++frames_skipped_;
    }
    write_now();
  } else {
    ++frames_skipped_;
  }
  read_keys(keyboard);
  answers_.publish(output_.empty());
  return !host::HostSignals::end_requested() && !gone();
}

void TerminalFrontEnd::follow_link() {
  // Measured only from frames of the current size: those on their way when
  // it changed are answered first.
  if (!picture_->follows_link() || !answers_.asking() || last_frame_bytes_ == 0 ||
      !answers_.measured_since_change()) {
    return;
  }
  const AnswerWindow& window = answers_.window();
  frame_rate_.count(clock_.now(), window.frames_answered(), frames_skipped_);
  const int level =
      choose_detail(DetailInputs{window.carried_bytes_per_s(), window.lag_ns(),
                                 picture_->frame_bytes_at_levels(last_frame_bytes_),
                                 picture_->detail_level(), frame_rate_.frames_per_s()});
  if (level == picture_->detail_level()) {
    return;
  }
  picture_->set_detail_level(level);
  frame_rate_.restart();
  output_.pending().append("\x1b[0m\x1b[2J");
  cleared_for_detail_ = true;
  answers_.measure_from_next_frame();
}

void TerminalFrontEnd::read_keys(machine::KeyboardController& keyboard) {
  const bool got_bytes = input_.read_from(tty_, &hung_up_);
  take_late_answers();
  input_.settle(got_bytes, answers_.window().outstanding() > 0);
  input_.deliver(keyboard);
}

void TerminalFrontEnd::close_display() {
  if (!open_) {
    return;
  }
  open_ = false;
  // Let the terminal take what is still owed of the last frame up to the
  // end of the cell or band begun, no more: over a slow link the rest
  // would only hold the way back up. If it will not, cut the frame off.
  // A terminal that has stopped reading is waited for as long as any way
  // back waits for it.
  const machine::Nanoseconds deadline =
      clock_.now() + ns(std::chrono::milliseconds(TerminalRestore::give_back_wait_ms));
  // Stops wait meanwhile: the way back is written once, here.
  host::HostSignals::hold_stops();
  std::string leave;
  const std::string_view owed = output_.unwritten();
  const std::size_t going = picture_ ? picture_->cut_point(owed) : owed.size();
  const bool cut = going < owed.size();
  if (cut && owed.ends_with(frame_question)) {
    answers_.frame_question_dropped();
  }
  if (!output_.finish(going, deadline) || cut) {
    leave.push_back(cancel_sequence);
  }
  leave.append(leave_text(picture_ ? picture_->restore_text() : std::string()), 1,
               std::string::npos);
  bool given_back = output_.write_by(leave, deadline);
  if (TerminalRestore::take_keyboard_pop()) {
    given_back = output_.write_by(pop_kitty_keyboard, deadline) && given_back;
  }
  given_back = output_.write_by(leave_picture_screen, deadline) && given_back;
  TerminalRestore::leave_written();
  if (given_back) {
    wait_for_last_answers();
  }
  if (picture_) {
    picture_->remove_leftovers();
  }
  if (kitty_keyboard_) {
    // Key events the protocol sent that were not read would reach the
    // shell as escape sequences.
    ::tcflush(tty_, TCIFLUSH);
  }
  TerminalRestore::finish();
  host::HostSignals::give_back(this);
  host::HostSignals::release_stops();
  ::close(tty_);
  tty_ = -1;
  output_.attach(-1);
  kitty_keyboard_ = false;
}

}  // namespace front_ends::terminal
