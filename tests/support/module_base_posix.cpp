/*
 * Asks the dynamic loader which loaded module contains the address and returns its base, throwing
 * if none does.
 */
#include <dlfcn.h>

#include <stdexcept>

#include "tests/support/module_base.h"

namespace test_support {

std::uintptr_t module_base_of(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0) {
    throw std::runtime_error("dladdr does not know the address");
  }
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

}  // namespace test_support
