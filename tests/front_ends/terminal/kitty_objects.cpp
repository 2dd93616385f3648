/*
 * Recovers shared-memory names from a picture's output: each escape with t=s has its payload cut
 * out and decoded from base64.
 */
#include "kitty_objects.h"

namespace front_ends::terminal::testing_support {

std::string from_base64(std::string_view text) {
  constexpr std::string_view digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string raw;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t v = digits.find(c);
    if (v == std::string_view::npos) {
      break;
    }
    // For "Zg==", 25 and 38 give 1638; shifted right by the 4 spare bits that is 102, the letter
    // f. Padding then ends the loop.
    bits = bits << 6 | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      raw += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return raw;
}

std::vector<std::string> shared_memory_names_in(std::string_view out) {
  std::vector<std::string> names;
  for (std::size_t at = out.find("t=s,"); at != std::string_view::npos;
       at = out.find("t=s,", at + 1)) {
    const std::size_t data = out.find(';', at);
    const std::size_t end = out.find("\x1b\\", at);
    // Skips an escape that is cut off or has no payload before its end.
    if (data == std::string_view::npos || end == std::string_view::npos || data > end) {
      continue;
    }
    names.push_back(from_base64(out.substr(data + 1, end - data - 1)));
  }
  return names;
}

}  // namespace front_ends::terminal::testing_support
