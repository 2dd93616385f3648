// Text from outside (an argument, a file name, a library's message) made safe
// to show in a one-line message on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace front_ends {

// Control bytes (C0, DEL and the two-byte UTF-8 form of C1) written as
// escapes: \n, \t, \r by name, any other as \xHH. Everything else, other
// languages' letters included, stays as it is.
std::string printable(std::string_view text);

}  // namespace front_ends
