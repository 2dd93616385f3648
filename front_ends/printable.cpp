/*
 * Walks the text byte by byte and swaps control bytes for visible escapes, so that a line break
 * shows as two characters instead of splitting the message.
 */
#include "front_ends/printable.h"

namespace front_ends {

namespace {

void append_escape(std::string* out, unsigned char byte) {
  constexpr char digits[] = "0123456789abcdef";
  switch (byte) {
    case '\n':
      *out += "\\n";
      return;
    case '\t':
      *out += "\\t";
      return;
    case '\r':
      *out += "\\r";
      return;
    default:
      *out += "\\x";
      *out += digits[byte >> 4];
      *out += digits[byte & 0xF];
  }
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass for a
    // control below 0x20.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      append_escape(&out, byte);
    } else if (byte == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: a terminal in UTF-8 acts on these as controls.
      append_escape(&out, byte);
      // The index moves on here, so the pair C2 85 becomes \xc2\x85 and its second byte is not
      // copied again.
      append_escape(&out, static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace front_ends
