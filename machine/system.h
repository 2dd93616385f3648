// Start-up, the end step, the run-time error report and the keyboard port.
//
// The program is loaded into the machine as two routines: one that sets
// every program variable to zero and the entry that never returns. The
// machine knows nothing else of it. start_up runs the entry under the
// numeric environment with the given front-end installed; the program ends
// inside the entry, through end_program or report_run_time_error, and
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

int start_up(FrontEnd& front_end, const Program& program);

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
