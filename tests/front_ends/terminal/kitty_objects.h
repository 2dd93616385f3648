// The shared-memory objects a kitty picture's escapes name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace front_ends::terminal::testing_support {

std::string from_base64(std::string_view text);

// The names ("/kestra1-...") every escape in `out` that hands over shared
// memory (t=s) carries, in order.
std::vector<std::string> shared_memory_names_in(std::string_view out);

}  // namespace front_ends::terminal::testing_support
