/*
 * Reads a window id strictly, as one whole number: "0x1a" gives 26, while "12ab", "0" and an empty
 * text are refused and leave *id untouched.
 */
#include "front_ends/window/given_window.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace front_ends::window {

bool parse_window_id(std::string_view text, unsigned long* id) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars knows no 0x prefix, hence its removal above.
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc{} || stop != end || value == 0 ||
      value > std::numeric_limits<std::uint32_t>::max()) {
    return false;
  }
  *id = static_cast<unsigned long>(value);
  return true;
}

}  // namespace front_ends::window
