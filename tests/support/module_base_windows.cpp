#include <windows.h>

#include "tests/support/module_base.h"

namespace test_support {

// The tests are linked statically into the program: its module, whose
// handle is its load base.
std::uintptr_t module_base_of(const void* /*address*/) {
  return reinterpret_cast<std::uintptr_t>(::GetModuleHandleW(nullptr));
}

}  // namespace test_support
