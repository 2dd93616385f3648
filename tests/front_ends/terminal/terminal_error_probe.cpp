// A stand-in program for the terminal display: a few frames, then a
// run-time error, as a failing operation after the mode set would raise it.
#include <cstring>

#include "front_ends/terminal/terminal_front_end.h"
#include "host/host_process.h"
#include "machine/display.h"
#include "machine/system.h"

namespace {

void frames_then_overflow() {
  machine::set_display_mode(machine::mode_13h_request);
  machine::select_store_segment(machine::video_segment);
  for (int frame = 0; frame < 20; ++frame) {
    for (int offset = 0; offset < machine::frame_bytes; ++offset) {
      machine::store_byte(static_cast<std::uint16_t>(offset),
                          static_cast<unsigned>(offset / 320 + frame));
    }
    machine::refresh_display();
  }
  machine::report_run_time_error(machine::overflow, machine::CodeAddress{0x1234, 0x5678});
}

}  // namespace

int main() {
  front_ends::terminal::TerminalFrontEnd terminal;
  host::ProcessConsole console;
  return machine::start_up(terminal, machine::Program{[] {}, frames_then_overflow}, console);
}
