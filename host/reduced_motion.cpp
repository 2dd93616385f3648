/*
 * Decides from settings text alone whether the desktop has turned animations off. Both readers
 * trim a line of blanks and carriage returns and then compare it exactly, so text they do not
 * recognise leaves the animations on.
 */
#include <cstddef>
#include <cstdlib>
#include <string>

#include "host/reduced_motion.h"

namespace host {

namespace {

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool kde_animations_off(std::string_view kdeglobals) {
  bool in_kde_group = false;
  bool off = false;
  while (!kdeglobals.empty()) {
    const std::size_t end = kdeglobals.find('\n');
    const std::string_view line = trimmed(kdeglobals.substr(0, end));
    // Without a final newline end is npos, and end + 1 would wrap to 0: the same text would come
    // back and the loop would never finish.
    kdeglobals = end == std::string_view::npos ? std::string_view{} : kdeglobals.substr(end + 1);
    if (line.starts_with('[')) {
      in_kde_group = line == "[KDE]";
      continue;
    }
    const std::size_t equals = line.find('=');
    if (!in_kde_group || equals == std::string_view::npos ||
        trimmed(line.substr(0, equals)) != "AnimationDurationFactor") {
      continue;
    }
    // The last entry counts, as KConfig reads it; a value that is no
    // number leaves the animations as they are.
    const std::string value(trimmed(line.substr(equals + 1)));
    char* stop = nullptr;
    const double factor = std::strtod(value.c_str(), &stop);
    // For an empty value strtod also gives 0 with stop at the end, hence the first test.
    off = !value.empty() && stop == value.c_str() + value.size() && factor == 0.0;
  }
  return off;
}

bool gsettings_animations_off(std::string_view output) {
  return trimmed(output.substr(0, output.find('\n'))) == "false";
}

}  // namespace host
