// Runs a program of the project in a pseudo-terminal of its own, as a user
// at a terminal would: reads everything it writes, answers the queries a
// terminal answers, types keys, sends signals and resizes the window.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace front_ends::terminal::testing_support {

struct PtyOptions {
  int columns = 160;
  int rows = 60;
  // Environment set for the program; DISPLAY and WAYLAND_DISPLAY are always
  // removed, so no desktop display is there.
  std::map<std::string, std::string> environment = {{"TERM", "xterm-256color"},
                                                    {"COLORTERM", "truecolor"}};
  std::vector<std::string> unset = {};
  // Answer the kitty keyboard protocol query, as a terminal speaking it.
  bool kitty_keyboard = false;
  // Answer the in-band kitty graphics question OK, as kitty does, and the
  // shared-memory one with an error, as a kitty elsewhere does.
  bool kitty_graphics = false;
  // How long every reading's answers wait before they go, as a link's
  // round trip delays them.
  std::chrono::milliseconds answer_delay{0};
  // What the terminal answers the other start-up questions with, sent just
  // before its device attributes; and those attributes.
  std::string start_up_answers = {};
  std::string device_attributes = "\x1b[?62;22c";
  // Sent after the first device attributes, each piece after a pause, as
  // a slow terminal or link delivers a late reply.
  std::vector<std::string> late_answer_pieces = {};
  std::chrono::milliseconds late_answer_pause{0};
  // How long the start-up questions wait for their answers, as on a loaded
  // machine.
  std::chrono::milliseconds start_up_answer_delay{0};
  // Signals the program starts with ignored, as from nohup or a parent
  // that ignores SIGPIPE.
  std::vector<int> ignored_signals = {};
  // Standard error away from the terminal: where what runs the program (an
  // emulator, a sanitizer) writes its own last words there, those would
  // wait on a terminal that does not read, after the program's part is done.
  bool standard_error_elsewhere = false;
};

class PtySession {
 public:
  PtySession(const std::vector<std::string>& argv, const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Reads until `text` has been written at or after `from`; false on timeout.
  bool read_until(const std::string& text, std::size_t from = 0,
                  std::chrono::milliseconds limit = std::chrono::seconds(20));
  // From now on the terminal answers nothing, as one whose answers are lost.
  void stop_answering() { answering_ = false; }
  // How many device attributes questions have been answered.
  [[nodiscard]] long answers() const { return answers_; }
  // Reads whatever arrives within `time`.
  void read_for(std::chrono::milliseconds time);
  void type(const std::string& bytes);
  void signal(int number);
  void resize(int columns, int rows);
  // Waits for the program to end, reading meanwhile; false on timeout.
  bool wait_for_exit(std::chrono::milliseconds limit = std::chrono::seconds(20));
  [[nodiscard]] bool running();

  // The terminal modes as the program sees them now.
  [[nodiscard]] termios modes() const;
  // The modes the terminal had before the program started.
  [[nodiscard]] const termios& initial_modes() const { return initial_modes_; }

  [[nodiscard]] const std::string& output() const { return output_; }
  [[nodiscard]] bool exited() const { return exited_; }
  [[nodiscard]] int exit_code() const { return exit_code_; }      // -1 if signalled
  [[nodiscard]] int exit_signal() const { return exit_signal_; }  // 0 if exited
  [[nodiscard]] pid_t pid() const { return child_; }
  // The terminal's foreground process group.
  [[nodiscard]] pid_t foreground_group() const;

 private:
  void read_some(int timeout_ms);
  void answer_queries();

  int master_ = -1;
  termios initial_modes_{};
  pid_t child_ = -1;
  bool exited_ = false;
  int exit_code_ = -1;
  int exit_signal_ = 0;
  bool kitty_keyboard_ = false;
  bool kitty_graphics_ = false;
  std::chrono::milliseconds answer_delay_{0};
  std::string start_up_answers_;
  std::string device_attributes_;
  std::vector<std::string> late_answer_pieces_;
  std::chrono::milliseconds late_answer_pause_{0};
  std::chrono::milliseconds start_up_answer_delay_;
  std::size_t answered_up_to_ = 0;
  bool answering_ = true;
  long answers_ = 0;
  std::string output_;
};

// Whether two sets of terminal modes are the same in every field that a
// program can change.
bool same_modes(const termios& a, const termios& b);
std::string describe_modes(const termios& t);

}  // namespace front_ends::terminal::testing_support
