#include "machine/system.h"

#include <chrono>
#include <thread>

#include "machine/display.h"
#include "machine/numeric.h"

namespace machine {
namespace {

enum class EndKind { normal, failure };

// Thrown by the end step once it has run, to leave the program's entry and
// return from start_up: the host's counterpart of returning to DOS.
struct ProgramEnded {};

struct MachineState {
  FrontEnd* front_end;
  Console* console;
  KeyboardController keyboard;
  bool stdin_is_console;
  bool stdout_is_console;
  int exit_code;
};

MachineState state;

void write_character(char c) {
  state.console->write_character(c);
}

// Texts go out one character at a time, so they follow a redirection and
// interleave with nothing of the host's own buffering.
void write_text(std::string_view text) {
  for (const char c : text) {
    write_character(c);
  }
}

void write_hex4(std::uint16_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) {
    write_character(digits[(value >> shift) & 0xF]);
  }
}

// A short pause before the key wait, so a key still bouncing from whatever
// caused the failure is not taken as the answer.
constexpr auto pause_before_key_wait = std::chrono::milliseconds(200);

[[noreturn]] void take_end(EndKind kind) {
  if (kind == EndKind::failure && state.stdin_is_console && state.stdout_is_console) {
    write_text("\r\nHit any key to return to system");
    std::this_thread::sleep_for(pause_before_key_wait);
    state.console->wait_for_key();
    write_text("\r\n");
  }
  if (display.mode_set_called) {
    restore_display();
  }
  restore_numeric_environment();
  throw ProgramEnded{};
}

}  // namespace

FrontEnd& front_end() {
  return *state.front_end;
}
KeyboardController& keyboard_controller() {
  return state.keyboard;
}

std::string_view run_time_error_message(int number) {
  switch (number) {
    case illegal_function_call:
      return "Illegal function call";
    case overflow:
      return "Overflow";
    case division_by_zero:
      return "Division by zero";
    default:
      return "Internal error";
  }
}

int start_up(FrontEnd& front_end, const Program& program, Console& console) {
  program.clear_variables();
  reset_display_adapter();
  state = MachineState{};
  state.front_end = &front_end;
  state.console = &console;
  record_start_up_display_state();
  state.stdout_is_console = console.output_is_console();
  state.stdin_is_console = console.input_is_console();
  establish_numeric_environment();
  try {
    program.entry();
  } catch (const ProgramEnded&) {
  }
  if (state.exit_code == 0 && front_end.display_lost()) {
    state.exit_code = lost_display_status;
  }
  state.front_end = nullptr;
  state.console = nullptr;
  return state.exit_code;
}

std::uint8_t read_keyboard_port() {
  return state.keyboard.port_60h();
}

void end_program() {
  take_end(EndKind::normal);
}

void report_run_time_error(int number, CodeAddress address) {
  write_text("\r\n");
  write_text(run_time_error_message(number));
  write_text(" in ");
  write_text("module ");
  write_text(module_name);
  write_text(" at address ");
  write_hex4(address.segment);
  write_character(':');
  write_hex4(address.offset);
  write_text("\r\n");
  state.exit_code = number;
  take_end(EndKind::failure);
}

CodeAddress code_address_of(const void* return_address) {
  // Outside a run there is no console to ask: the address as it stands.
  const std::uintptr_t relative = state.console != nullptr
                                      ? state.console->module_offset_of(return_address)
                                      : reinterpret_cast<std::uintptr_t>(return_address);
  return CodeAddress{static_cast<std::uint16_t>(relative >> 16),
                     static_cast<std::uint16_t>(relative & 0xFFFF)};
}

void raise_run_time_error(int number, const void* return_address) {
  report_run_time_error(number, code_address_of(return_address));
}

}  // namespace machine
