// What the front-ends had to say of their failures, printed once the run is
// over, each line with the program's name: the front-ends themselves write
// nothing to standard error.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "front_ends/printable.h"

namespace app {

inline void say_failures(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::fprintf(stderr, "kestra1: %s\n", front_ends::printable(line).c_str());
  }
}

}  // namespace app
