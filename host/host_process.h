// What start-up, the end step and the run-time error report need of the
// host process, one implementation per kind of host (host_process_posix.cpp,
// host_process_windows.cpp): the console test of the standard handles, the
// character output, the key wait and the module-relative code address.
#pragma once

#include <cstdint>

#include "machine/system.h"

namespace host {

// Whether the handle is attached to the user's terminal or console.
bool standard_input_is_console();
bool standard_output_is_console();

// One byte to standard output, unbuffered and untranslated.
void write_character(char c);

// Empties what was typed ahead and takes one key without echo. The
// interrupt key is a key like any other here, as the console's own key
// wait takes it.
void wait_for_key();

// The offset of a code address from the load base of the module that
// holds it, or the address itself where the host cannot tell.
std::uintptr_t module_offset_of(const void* address);

// The process's own standard handles as the machine's console.
class ProcessConsole : public machine::Console {
 public:
  bool input_is_console() override { return standard_input_is_console(); }
  bool output_is_console() override { return standard_output_is_console(); }
  void write_character(char c) override { host::write_character(c); }
  void wait_for_key() override { host::wait_for_key(); }
  std::uintptr_t module_offset_of(const void* address) override {
    return host::module_offset_of(address);
  }
};

}  // namespace host
