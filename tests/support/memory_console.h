// The machine's console for tests: the report kept in memory, no key wait
// (neither handle is a console), and code addresses told as the process
// would tell them, so a reported address can be checked against the code.
#pragma once

#include <string>

#include "host/host_process.h"

namespace test_support {

class MemoryConsole final : public host::ProcessConsole {
 public:
  bool input_is_console() override { return false; }
  bool output_is_console() override { return false; }
  void write_character(char c) override { text += c; }
  void wait_for_key() override {}

  std::string text;  // everything the machine wrote
};

}  // namespace test_support
