// Start-up, the end step, the run-time error report and the keyboard port.
//
// The program is loaded into the machine as two routines: one that sets
// every program variable to zero and the entry that never returns. The
// machine knows nothing else of it. start_up runs the entry under the
// numeric environment with the given front-end installed; the program ends
// inside the entry, through end_program or report_run_time_error, which
// write to the console given, and
// start_up then returns the exit code: 0 after the normal end, the error's
// number after a run-time error report, so that a caller can tell a failure
// from success; lost_display_status when the end came from a display that
// went away.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/front_end.h"

namespace machine {

struct Program {
  void (*clear_variables)();
  void (*entry)();
};

// Where in the program a failing call was made, as two 16-bit halves.
struct CodeAddress {
  std::uint16_t segment;
  std::uint16_t offset;
};

inline constexpr std::string_view module_name = "KESTRA1 ";

enum RunTimeError : int {
  illegal_function_call = 5,
  overflow = 6,
  division_by_zero = 11,
};

// The console the program was started from, as DOS gave it to the program:
// where the run-time error report goes and where the end step waits for a
// key. The host's process console (host/host_process.h) in the programs;
// tests put in their own, as they do the clock.
class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console() = default;
  // Whether standard input and output are the user's terminal or console:
  // only then does the end step after a failure wait for a key.
  virtual bool input_is_console() = 0;
  virtual bool output_is_console() = 0;
  // One byte, unbuffered and untranslated.
  virtual void write_character(char c) = 0;
  // Empties what was typed ahead and takes one key without echo.
  virtual void wait_for_key() = 0;
  // The offset of a code address from the load base of the module that
  // holds it, or the address itself where it cannot be told.
  virtual std::uintptr_t module_offset_of(const void* address) = 0;
};

int start_up(FrontEnd& front_end, const Program& program, Console& console);

// Port 60h: the last byte the keyboard delivered. Never waits.
std::uint8_t read_keyboard_port();

[[noreturn]] void end_program();
[[noreturn]] void report_run_time_error(int number, CodeAddress address);

// The report for a failure raised inside an operation, identified by the
// return address of that operation's call.
[[noreturn]] void raise_run_time_error(int number, const void* return_address);
CodeAddress code_address_of(const void* return_address);

// The installed front-end; only the machine's own services use it.
FrontEnd& front_end();
KeyboardController& keyboard_controller();

// The message of a run-time error number, as the report prints it.
std::string_view run_time_error_message(int number);

}  // namespace machine
