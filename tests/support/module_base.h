// The load base of the module (program or library) that holds a code
// address, as the host's own loader tells it.
#pragma once

#include <cstdint>

namespace test_support {

std::uintptr_t module_base_of(const void* address);

}  // namespace test_support
