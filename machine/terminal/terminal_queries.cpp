/*
 * Writes the start-up questions as one text and sorts the terminal's answers from typed keys.
 * filter() joins the bytes kept from last time with the new ones and has scan_escape() judge the
 * sequence at each ESC. Whole replies go to take_reply(), which records them in the report; an
 * unfinished one waits in kept_ for the next filter() or for expire(). Other bytes come out as
 * keys in the order they arrived.
 */
#include "machine/terminal/terminal_queries.h"

#include <algorithm>
#include <string_view>

#include "machine/terminal/kitty_graphics.h"

namespace machine::terminal {
namespace {

constexpr std::uint8_t escape = 0x1b;

enum class Match { incomplete, not_reply, reply };

// length runs from the ESC through the last byte of the terminator or the final byte; it is 0
// unless match is reply.
struct Scan {
  Match match;
  std::size_t length;
};

// Finds the string terminator (ESC \, or BEL for OSC) from `from` on;
// the length of the whole sequence, or 0 when it has not arrived yet.
std::size_t terminated_length(std::span<const std::uint8_t> bytes, std::size_t from,
                              bool bel_ends) {
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (bel_ends && bytes[i] == 0x07) {
      return i + 1;
    }
    if (bytes[i] == escape) {
      // An ESC in last place may be the first half of ESC \, and there is no next byte to look at
      // yet.
      if (i + 1 == bytes.size()) {
        return 0;
      }
      if (bytes[i + 1] == '\\') {
        return i + 2;
      }
    }
  }
  return 0;
}

// Whether bytes[from...] starts with `prefix`, as far as it has arrived:
// a prefix of the prefix is still `incomplete`.
Match starts_with(std::span<const std::uint8_t> bytes, std::size_t from, std::string_view prefix) {
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (from + i >= bytes.size()) {
      return Match::incomplete;
    }
    if (bytes[from + i] != static_cast<std::uint8_t>(prefix[i])) {
      return Match::not_reply;
    }
  }
  return Match::reply;
}

// Looks at the escape sequence at the front of `bytes`. Keys send CSI
// sequences too, but never with a private marker '?' first and never
// ending in 't'; keys never send APC, and the DCS and OSC replies asked
// for have prefixes no key sends.
Scan scan_escape(std::span<const std::uint8_t> bytes) {
  // A lone ESC may be the Escape key or the start of a reply; only the next byte or expire()
  // settles it.
  if (bytes.size() < 2) {
    return {Match::incomplete, 0};
  }
  Match prefix = Match::reply;
  // Where the search for the terminator starts: past ESC and the introducer, and past the two
  // prefix bytes where there are any.
  std::size_t body = 2;
  bool bel_ends = false;
  switch (bytes[1]) {
    case '_':
      break;
    case 'P':
      prefix = starts_with(bytes, 2, ">|");
      body = 4;
      break;
    case ']':
      prefix = starts_with(bytes, 2, "4;");
      body = 4;
      bel_ends = true;
      break;
    case '[': {
      std::size_t i = 2;
      // Parameter and intermediate bytes; the first byte outside this range should be the final
      // one.
      while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3f) {
        ++i;
      }
      if (i == bytes.size()) {
        return {bytes.size() > ReplyFilter::max_reply ? Match::not_reply : Match::incomplete, 0};
      }
      const bool private_marker = bytes.size() > 2 && bytes[2] == '?';
      // ESC [ A, the Up key, has neither '?' nor 't' and stays a key; ESC [ 6;20;10 t is a reply.
      // A sequence with '?' is taken out even if take_reply() finds nothing in it to record.
      if (bytes[i] < 0x40 || bytes[i] > 0x7e || !(private_marker || bytes[i] == 't')) {
        return {Match::not_reply, 0};
      }
      return {Match::reply, i + 1};
    }
    default:
      return {Match::not_reply, 0};
  }
  if (prefix != Match::reply) {
    return {prefix, 0};
  }
  const std::size_t length = terminated_length(bytes, body, bel_ends);
  if (length == 0) {
    return {bytes.size() > ReplyFilter::max_reply ? Match::not_reply : Match::incomplete, 0};
  }
  return {Match::reply, length};
}

// The numbers of a CSI parameter list, "1;0;256": an empty field is 0.
std::vector<int> numbers_of(std::string_view text) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing: at most 1,000,000 * 10 + 9 is formed
      // before it is cut back.
      value = std::min(value * 10 + (c - '0'), 1'000'000);
      any = true;
    } else if (c == ';') {
      numbers.push_back(value);
      value = 0;
      any = true;
    } else {
      // Stopping here lets callers leave the final byte on: "62;4c" gives 62 and 4.
      break;
    }
  }
  // Text without a digit or ';' gives an empty list, while "1;" gives 1 and 0.
  if (any) {
    numbers.push_back(value);
  }
  return numbers;
}

}  // namespace

std::string start_up_queries(const std::string& shared_memory_name) {
  std::string text;
  // One pixel, 24-bit RGB, in the escape itself.
  text += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  if (!shared_memory_name.empty()) {
    // Here the payload is the object's name in base64, not the pixels.
    text += "\x1b_Gi=32,s=1,v=1,a=q,t=s,f=24;";
    append_base64({reinterpret_cast<const std::uint8_t*>(shared_memory_name.data()),
                   shared_memory_name.size()},
                  text);
    text += "\x1b\\";
  }
  text += "\x1b[>0q\x1b[?1;1;0S\x1b[16t\x1b[14t\x1b[?u\x1b[?1070$p\x1b[?2026$p\x1b]4";
  // One OSC 4, opened at the end of the text above, carries all the pairs: ";0;?;1;?" and so on up
  // to 255.
  for (int i = 0; i < 256; ++i) {
    text += ';';
    text += std::to_string(i);
    text += ";?";
  }
  text += "\x1b\\\x1b[c";
  return text;
}

bool TerminalReport::has_sixel() const {
  // The first number is the terminal's class, not a feature, so the search starts at the second:
  // 62;4 has sixel, a lone 4 does not. An empty list must not be stepped into.
  return device_attributes_seen &&
         std::find(device_attributes.begin() + (device_attributes.empty() ? 0 : 1),
                   device_attributes.end(), 4) != device_attributes.end();
}

void ReplyFilter::filter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& keys) {
  work_.assign(kept_.begin(), kept_.end());
  work_.insert(work_.end(), input.begin(), input.end());
  kept_.clear();
  const std::span<const std::uint8_t> bytes(work_);
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != escape) {
      keys.push_back(bytes[i]);
      ++i;
      continue;
    }
    const Scan scan = scan_escape(bytes.subspan(i));
    if (scan.match == Match::incomplete) {
      // Everything from this ESC on is kept, later keys included, so that order survives.
      kept_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end());
      return;
    }
    if (scan.match == Match::not_reply) {
      // Only the ESC goes out as a key; scanning resumes at the next byte, so a reply right after
      // a typed Escape is still found.
      keys.push_back(bytes[i]);
      ++i;
      continue;
    }
    take_reply(bytes.subspan(i, scan.length));
    i += scan.length;
  }
}

void ReplyFilter::expire(std::vector<std::uint8_t>& keys) {
  keys.insert(keys.end(), kept_.begin(), kept_.end());
  kept_.clear();
}

// Needs one whole sequence as measured by scan_escape(): the substr arithmetic below counts on the
// prefix and terminator being there.
void ReplyFilter::take_reply(std::span<const std::uint8_t> reply) {
  const std::string_view text(reinterpret_cast<const char*>(reply.data()), reply.size());
  switch (text[1]) {
    case '_': {
      // ESC _ G i=31;OK ESC \  (or an error text instead of OK)
      const std::string_view body = text.substr(2, text.size() - 4);
      const std::size_t semicolon = body.find(';');
      if (body.empty() || body[0] != 'G' || semicolon == std::string_view::npos) {
        return;
      }
      const std::string_view keys = body.substr(1, semicolon - 1);
      const bool ok = body.substr(semicolon + 1) == "OK";
      if (keys.find("i=31") != std::string_view::npos) {
        report_.kitty_graphics = ok;
      } else if (keys.find("i=32") != std::string_view::npos) {
        report_.kitty_shared_memory = ok;
      }
      return;
    }
    case 'P':  // ESC P > | name ESC \  .
      // Four bytes go in front and two behind: of the 16 bytes around and in "XTerm(379)", 10 are
      // kept.
      report_.version = std::string(text.substr(4, text.size() - 6));
      return;
    case ']': {
      // ESC ] 4 ; n ; rgb:... ST, one entry or several.
      const std::size_t end = text.back() == 0x07 ? text.size() - 1 : text.size() - 2;
      std::string_view rest = text.substr(4, end - 4);
      while (!rest.empty()) {
        const std::size_t index_end = rest.find(';');
        if (index_end == std::string_view::npos) {
          return;
        }
        const std::vector<int> index = numbers_of(rest.substr(0, index_end));
        rest.remove_prefix(index_end + 1);
        // The last colour has no ';' after it; both min() calls then stop at the end of rest,
        // which ends the loop.
        const std::size_t colour_end = std::min(rest.find(';'), rest.size());
        const std::string_view colour = rest.substr(0, colour_end);
        rest.remove_prefix(std::min(colour_end + 1, rest.size()));
        // The index must fit the 256 entries, and the character check keeps control bytes out of
        // the stored colour. A bad pair is passed over and the next one still read.
        if (index.size() != 1 || index[0] > 255 || !colour.starts_with("rgb:") ||
            colour.find_first_not_of("rgb:/0123456789abcdefABCDEF") != std::string_view::npos) {
          continue;
        }
        std::string& entry = report_.palette[static_cast<std::size_t>(index[0])];
        // Counted only the first time, so a repeated colour replaces the text without bringing the
        // count to 256 early.
        if (entry.empty()) {
          ++report_.palette_entries_reported;
        }
        entry = std::string(colour);
      }
      return;
    }
    default:
      break;
  }
  // CSI: parameters, intermediates, final byte.
  const char final_byte = text.back();
  const bool private_marker = text.size() > 2 && text[2] == '?';
  // Still has the final byte on it, where numbers_of() stops.
  const std::string_view parameters = text.substr(private_marker ? 3 : 2);
  const std::vector<int> numbers = numbers_of(parameters);
  if (private_marker && final_byte == 'c') {
    report_.device_attributes_seen = true;
    report_.device_attributes = numbers;
    ++report_.device_attributes_replies;
  } else if (private_marker && final_byte == 'S') {
    // Item 1 (colour registers), status 0 (success), the value.
    if (numbers.size() >= 3 && numbers[0] == 1 && numbers[1] == 0) {
      report_.sixel_registers = numbers[2];
    }
  } else if (private_marker && final_byte == 'u') {
    report_.kitty_keyboard = true;
  } else if (private_marker && final_byte == 'y' && text.size() >= 2 &&
             text[text.size() - 2] == '$') {
    if (numbers.size() >= 2 && numbers[0] == 1070) {
      // Any other state, the permanent 3 and 4 included, is stored as 0, which leaves the
      // registers unshared.
      report_.private_colour_registers = numbers[1] == 1 || numbers[1] == 2 ? numbers[1] : 0;
    } else if (numbers.size() >= 2 && numbers[0] == 2026) {
      // 1 set, 2 reset: known and changeable; 0 unknown, 4 never set.
      report_.synchronized_output = numbers[1] == 1 || numbers[1] == 2;
    }
  } else if (!private_marker && final_byte == 't' && numbers.size() == 3) {
    if (numbers[0] == 6) {
      report_.cell_height_px = numbers[1];
      report_.cell_width_px = numbers[2];
    } else if (numbers[0] == 4) {
      report_.window_height_px = numbers[1];
      report_.window_width_px = numbers[2];
    }
  }
}

}  // namespace machine::terminal
