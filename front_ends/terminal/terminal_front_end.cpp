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
#include "front_ends/terminal/tmux_features.h"
#include "host/host_signals.h"

namespace front_ends::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// CAN: ends whatever sequence an interrupted frame left half written, so
// what follows is read from its first byte.
constexpr char cancel_sequence = '\x18';
// Primary device attributes: after a frame, the question whose answer says
// the terminal has taken the frame.
constexpr std::string_view frame_question = "\x1b[c";

// Writes all of `text`, waiting for the terminal up to `limit`; false when
// it did not take everything in time.
bool write_within(int tty, std::string_view text, Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!text.empty()) {
    const ssize_t n = ::write(tty, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      return false;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      return false;
    }
    pollfd p{tty, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

// What a way back writes first: a half-written frame cut off, then what
// the picture's mode changed.
std::string leave_text(const std::string& picture_restore) {
  std::string leave(1, cancel_sequence);
  leave.append(picture_restore);
  return leave;
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd(machine::Pace pace)
    : clock_(monotonic_clock_), refreshes_(clock_, pace) {}

TerminalFrontEnd::TerminalFrontEnd(machine::HostClock& clock, machine::Pace pace)
    : clock_(clock), refreshes_(clock_, pace) {}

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
  output_.reserve(1 << 21);
  scan_codes_.reserve(256);
  TerminalRestore::set_leave_text(leave_text(""));
  host::HostSignals::take_over(this, &TerminalRestore::restorer);
  open_ = true;

  write_within(tty_, enter_picture_screen, std::chrono::seconds(1));
  query_terminal();
  apply_terminal_size();
  return true;
}

void TerminalFrontEnd::await_device_attributes(long replies, Clock::time_point deadline,
                                               bool stop_at_end_request) {
  std::uint8_t buffer[4096];
  while (replies_.report().device_attributes_replies < replies &&
         !(stop_at_end_request && host::HostSignals::end_requested())) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    pollfd p{tty_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
      continue;
    }
    const ssize_t n = ::read(tty_, buffer, sizeof buffer);
    if (n > 0) {
      // Keys typed meanwhile wait for the first refresh.
      take_input({buffer, static_cast<std::size_t>(n)});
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
  return !inside_tmux(std::getenv("TMUX")) && !replies_.report().is_tmux();
}

void TerminalFrontEnd::ask_and_await(std::string_view questions, Clock::duration wait) {
  // Answers that came before the question was written are not its own,
  // though a terminal that doubles its answers sends more.
  const long answered_before = replies_.report().device_attributes_replies;
  write_within(tty_, questions, std::chrono::seconds(1));
  ++start_up_answers_owed_;
  await_device_attributes(answered_before + 1, Clock::now() + wait);
}

void TerminalFrontEnd::query_terminal() {
  const Clock::time_point asked = Clock::now();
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
  write_within(tty_, start_up_queries(kitty_questions), std::chrono::seconds(1));
  start_up_answers_owed_ = 1;
  await_device_attributes(1, asked + query_wait);
  if (replies_.report().device_attributes_seen) {
    // A terminal that has answered once answers the questions that depend
    // on its answers in about the same time again: they are waited for a
    // few round trips, not the whole start's wait.
    const Clock::duration round_trip = Clock::now() - asked;
    bare_round_trip_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(round_trip).count();
    const Clock::duration wait = std::clamp<Clock::duration>(follow_up_round_trips * round_trip,
                                                             least_follow_up_wait, query_wait);
    if (!kitty_asked_ && may_ask_kitty_graphics()) {
      std::string questions;
      ask_kitty_graphics(questions, true);
      ask_and_await(questions, wait);
    }
    const TerminalReport& report = replies_.report();
    if (report.has_sixel() && !report.is_kitty()) {
      ask_and_await(sixel_register_query(), wait);
    }
  }
  replies_awaited_until_ = Clock::now() + late_reply_wait;
  const TerminalReport& report = replies_.report();
  start_up_answers_owed_ = std::max(0L, start_up_answers_owed_ - report.device_attributes_replies);
  answers_taken_ = report.device_attributes_replies;
  answers_ = AnswerWindow(report.device_attributes_seen);
  answers_.set_bare_round_trip(bare_round_trip_ns);
  // 24-bit colour where COLORTERM says so, or inside a tmux of this
  // machine (one elsewhere, over SSH, cannot be asked) where tmux says the
  // terminal it draws on takes it.
  const bool tmux_here = inside_tmux(std::getenv("TMUX"));
  const char* colorterm = std::getenv("COLORTERM");
  if (tmux_here && colour_depth_from_colorterm(colorterm) != ColourDepth::true_colour &&
      tmux_terminal_has_rgb(tmux_answer_wait)) {
    colorterm = "truecolor";
  }
  picture_ = std::make_unique<TerminalPicture>(
      choose_picture_mode(mode_request_from(std::getenv("KESTRA1_TERMINAL")), report, colorterm),
      report);
  kitty_keyboard_ = report.kitty_keyboard;
  push_keyboard_mode();
  write_within(tty_, picture_->enter_text(), std::chrono::seconds(1));
  if (start_up_answers_owed_ == 0) {
    question_object_.reset();
  }
  picture_->hold_question_object(std::move(question_object_));
  TerminalRestore::set_leave_text(leave_text(picture_->restore_text()));
}

bool TerminalFrontEnd::take_input(std::span<const std::uint8_t> input) {
  keys_.clear();
  replies_.filter(input, keys_);
  decoder_.decode(keys_, scan_codes_);
  // The frames' answers come all the time; only keys, or a reply begun,
  // say that more of a sequence may be on its way.
  if (keys_.empty() && !replies_.has_pending()) {
    return false;
  }
  last_input_ = Clock::now();
  return true;
}

void TerminalFrontEnd::take_late_answers() {
  long answers = replies_.report().device_attributes_replies - answers_taken_;
  answers_taken_ = replies_.report().device_attributes_replies;
  if (answers <= 0) {
    return;
  }
  if (start_up_answers_owed_ > 0) {
    // Answers come in the order asked, and the start-up questions went
    // before any frame's: the first attributes are theirs.
    const long theirs = std::min(answers, start_up_answers_owed_);
    start_up_answers_owed_ -= theirs;
    answers -= theirs;
    if (start_up_answers_owed_ == 0) {
      start_up_answered_late();
    }
  }
  answers_.answers_received(answers, clock_.now());
}

void TerminalFrontEnd::start_up_answered_late() {
  if (!answers_.asking()) {
    // The terminal is one that answers after all; its frames are asked
    // about from now on.
    answers_ = AnswerWindow(true);
    if (!kitty_asked_ && may_ask_kitty_graphics()) {
      // Too late for the kitty questions at start, which are asked only
      // once the terminal is known not to be tmux: they go now, and their
      // answer can still bring kitty graphics.
      ask_kitty_graphics(output_, true);
      ++start_up_answers_owed_;
      picture_->hold_question_object(std::move(question_object_));
      return;
    }
  }
  if (replies_.report().kitty_graphics && !picture_->is_kitty() &&
      mode_request_from(std::getenv("KESTRA1_TERMINAL")) == ModeRequest::automatic) {
    change_to_kitty();
    return;
  }
  if (picture_->holds_question_object()) {
    picture_->hold_question_object(nullptr);
    if (replies_.report().kitty_shared_memory) {
      picture_->take_late_shared_memory_answer();
    }
  }
}

void TerminalFrontEnd::change_to_kitty() {
  // kitty answered after the start had chosen another mode: what that mode
  // changed is given back and the picture goes on in kitty graphics, in
  // shared memory where the terminal read the question's object.
  std::unique_ptr<SharedMemoryObject> question = picture_->release_question_object();
  output_.append(1, cancel_sequence);
  output_.append(picture_->restore_text());
  const TerminalReport& report = replies_.report();
  picture_ = std::make_unique<TerminalPicture>(
      choose_picture_mode(ModeRequest::kitty, report, std::getenv("COLORTERM")), report);
  question.reset();
  output_.append(picture_->enter_text());
  TerminalRestore::set_leave_text(leave_text(picture_->restore_text()));
  apply_terminal_size();
}

void TerminalFrontEnd::wait_for_last_answers() {
  // Over a link the answers to the last frames are still on their way, and
  // would reach the shell as if typed. One more question: once it is
  // answered, every one before it is.
  if (!answers_.asking() || hung_up_ ||
      !write_within(tty_, frame_question, std::chrono::milliseconds(100))) {
    return;
  }
  const long expected = answers_taken_ + start_up_answers_owed_ + answers_.outstanding() + 1;
  const machine::Nanoseconds wait_ns = std::clamp(
      2 * answers_.slowest_answer_ns(), last_answers_least_wait_ns, last_answers_most_wait_ns);
  // The end may be a signal's: the answers are waited for all the same.
  await_device_attributes(expected, Clock::now() + std::chrono::nanoseconds(wait_ns), false);
}

void TerminalFrontEnd::push_keyboard_mode() {
  // Pushed once for each time the screen is entered, whatever came
  // between: a stop the program could not see (SIGSTOP) popped nothing.
  if (!kitty_keyboard_ || TerminalRestore::keyboard_pushed()) {
    return;
  }
  host::HostSignals::hold_stops();
  if (write_within(tty_, push_kitty_keyboard, std::chrono::seconds(1))) {
    TerminalRestore::note_keyboard_pushed();
  }
  host::HostSignals::release_stops();
}

void TerminalFrontEnd::resume_picture() {
  // Continued after a stop: the modes were taken again as the program went
  // on; the screen may hold anything by now, so the picture is drawn whole.
  TerminalRestore::take_back_now();
  TerminalRestore::screen_taken_back();
  output_.clear();
  output_written_ = 0;
  // The screen and the keyboard mode go at once, so that the mode is
  // pushed on the picture's screen and counted only once it is.
  write_within(tty_, enter_picture_screen, std::chrono::seconds(1));
  push_keyboard_mode();
  output_.append(picture_->enter_text());
  answers_.forget_outstanding();
  frame_rate_.restart();  // the stop's time is no frame's
  note_answers_owed();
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
  const TerminalReport& report = replies_.report();
  const CellSize cell = cell_size_from(
      columns, rows, CellSize{report.cell_width_px, report.cell_height_px}, report.window_width_px,
      report.window_height_px, size.ws_xpixel, size.ws_ypixel);
  picture_->set_terminal_size(columns, rows, cell);
  output_.append("\x1b[0m\x1b[2J");
  if (!picture_->fits()) {
    const std::string_view notice = too_small_notice;
    output_.append("\x1b[1;1H");
    output_.append(notice.substr(0, static_cast<std::size_t>(columns)));
  }
}

void TerminalFrontEnd::write_pending_output() {
  while (output_written_ < output_.size()) {
    host::HostSignals::hold_stops();
    if (TerminalRestore::screen_given_back()) {
      // Given back for a stop: what was owed belongs to a screen that is
      // no longer there.
      host::HostSignals::release_stops();
      output_written_ = output_.size();
      break;
    }
    const ssize_t n =
        ::write(tty_, output_.data() + output_written_, output_.size() - output_written_);
    host::HostSignals::release_stops();
    if (n > 0) {
      output_written_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the terminal is busy; the rest goes at the next refresh
    }
    hung_up_ = true;  // the terminal is gone
    output_written_ = output_.size();
  }
  output_.clear();
  output_written_ = 0;
  note_answers_owed();
}

void TerminalFrontEnd::write_pending_output_until(machine::Nanoseconds deadline) {
  write_pending_output();
  while (!output_.empty() && !hung_up_) {
    // A pseudo-terminal holds some 12 KB and is read a few kilobytes at a
    // time. Waking the moment it has any room would take a write for every
    // small piece read; a short rest lets it empty, so one write refills it.
    const machine::Nanoseconds wake = std::min(deadline, clock_.now() + output_rest_ns);
    clock_.sleep_until(wake);
    if (wake == deadline) {
      return;
    }
    const std::size_t owed = output_.size() - output_written_;
    write_pending_output();
    if (!output_.empty() && output_.size() - output_written_ == owed) {
      // Not read at all meanwhile: wait for the terminal instead of waking
      // in vain.
      const machine::Nanoseconds ns = deadline - clock_.now();
      if (ns <= 0) {
        return;
      }
      const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                             static_cast<long>(ns % 1'000'000'000)};
      pollfd p{tty_, POLLOUT, 0};
      if (::ppoll(&p, 1, &timeout, nullptr) > 0) {
        write_pending_output();
      }
    }
  }
}

bool TerminalFrontEnd::refresh(const machine::FrameView& view,
                               machine::KeyboardController& keyboard) {
  // Until this refresh is due the terminal takes what it is still owed of
  // the frames before, as fast as it reads.
  const machine::Nanoseconds due = refreshes_.next_refresh();
  write_pending_output_until(due);
  clock_.sleep_until(due);
  if (host::HostSignals::end_requested() || hung_up_) {
    return false;
  }
  if (host::HostSignals::take_continued()) {
    resume_picture();
  }
  if (output_.empty() && answers_.may_send(clock_.now())) {
    if (host::HostSignals::take_resized()) {
      apply_terminal_size();
    }
    follow_link();
    // The terminal has taken everything so far, and answered for all but
    // the frames it may still have on the way: this frame goes out. While
    // it has not, frames are skipped instead of piling up.
    if (picture_->encode(view, output_)) {
      ++frames_written_;
      if (!output_.empty() && answers_.asking()) {
        const std::size_t frame_bytes = output_.size();
        if (!cleared_for_detail_) {
          last_frame_bytes_ = frame_bytes;
        }
        cleared_for_detail_ = false;
        output_.append(frame_question);
        answers_.question_sent(clock_.now(), frame_bytes);
      }
    } else {
      ++frames_skipped_;
    }
    write_pending_output();
  } else {
    ++frames_skipped_;
  }
  read_keys(keyboard);
  note_answers_owed();
  return !host::HostSignals::end_requested() && !hung_up_;
}

void TerminalFrontEnd::follow_link() {
  // Measured only from frames of the current size: those on their way when
  // it changed are answered first.
  if (!picture_->follows_link() || !answers_.asking() || last_frame_bytes_ == 0 ||
      answers_.frames_answered() < detail_measured_from_) {
    return;
  }
  frame_rate_.count(clock_.now(), answers_.frames_answered(), frames_skipped_);
  const int level =
      choose_detail(DetailInputs{answers_.carried_bytes_per_s(), answers_.lag_ns(),
                                 picture_->frame_bytes_at_levels(last_frame_bytes_),
                                 picture_->detail_level(), frame_rate_.frames_per_s()});
  if (level == picture_->detail_level()) {
    return;
  }
  picture_->set_detail_level(level);
  frame_rate_.restart();
  output_.append("\x1b[0m\x1b[2J");
  cleared_for_detail_ = true;
  detail_measured_from_ = answers_.frames_answered() + answers_.outstanding() + 1;
}

void TerminalFrontEnd::note_answers_owed() {
  // A question still in the output has not been asked yet.
  const bool last_unasked = !output_.empty() && answers_.outstanding() > 0;
  TerminalRestore::set_answers_owed(
      answers_.asking() ? start_up_answers_owed_ + answers_.outstanding() - (last_unasked ? 1 : 0)
                        : -1);
}

void TerminalFrontEnd::read_keys(machine::KeyboardController& keyboard) {
  std::uint8_t buffer[4096];
  bool got_bytes = false;
  // Keys a stop's giving back read while it waited for the answers come
  // first: they were typed before what the terminal holds now.
  host::HostSignals::hold_stops();
  const std::size_t kept = TerminalRestore::take_kept_input(buffer, sizeof buffer);
  host::HostSignals::release_stops();
  if (kept > 0) {
    got_bytes = take_input({buffer, kept});
  }
  for (std::size_t taken = 0; taken < max_input_per_refresh; taken += sizeof buffer) {
    const ssize_t n = ::read(tty_, buffer, sizeof buffer);
    if (n > 0) {
      // The frames' answers, and replies to the start-up queries that came
      // late: they are no keys.
      got_bytes = take_input({buffer, static_cast<std::size_t>(n)}) || got_bytes;
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EIO) {
      hung_up_ = true;
    }
    break;
  }
  take_late_answers();
  // A reply begun waits for the rest while replies may still come: late
  // ones at start, and a frame's answer whenever one is outstanding. A lone
  // Esc key meanwhile is told apart as soon as the next answer comes, as
  // what follows it is then the answer's own ESC; a held one at once.
  const Clock::time_point now = Clock::now();
  const bool replies_may_come = now < replies_awaited_until_ || answers_.outstanding() > 0;
  if (!got_bytes && replies_.has_pending()) {
    if (now - last_input_ >= (replies_may_come ? reply_piece_wait : escape_wait)) {
      keys_.clear();
      replies_.expire(keys_);
      decoder_.decode(keys_, scan_codes_);
      decoder_.expire(scan_codes_);
    }
  } else if (!got_bytes && decoder_.has_pending() && now - last_input_ >= escape_wait) {
    // The filter has passed it on as no reply: only a key's sequence may
    // still follow.
    decoder_.expire(scan_codes_);
  }
  for (const std::uint8_t code : scan_codes_) {
    keyboard.deliver(code);
  }
  scan_codes_.clear();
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
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(TerminalRestore::give_back_wait_ms);
  // Stops wait meanwhile: the way back is written once, here.
  host::HostSignals::hold_stops();
  std::string leave;
  std::string_view owed = std::string_view(output_).substr(output_written_);
  if (picture_) {
    owed = owed.substr(0, picture_->cut_point(owed));
  }
  const bool cut = owed.size() < output_.size() - output_written_;
  if (cut && std::string_view(output_).ends_with(frame_question)) {
    answers_.question_dropped();
  }
  if (!write_within(tty_, owed, deadline - Clock::now()) || cut) {
    leave.push_back(cancel_sequence);
  }
  output_.clear();
  output_written_ = 0;
  leave.append(leave_text(picture_ ? picture_->restore_text() : std::string()), 1,
               std::string::npos);
  bool given_back = write_within(tty_, leave, deadline - Clock::now());
  if (TerminalRestore::take_keyboard_pop()) {
    given_back = write_within(tty_, pop_kitty_keyboard, deadline - Clock::now()) && given_back;
  }
  given_back = write_within(tty_, leave_picture_screen, deadline - Clock::now()) && given_back;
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
  kitty_keyboard_ = false;
}

}  // namespace front_ends::terminal
