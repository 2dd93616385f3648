#include "front_ends/terminal/terminal_queries.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "front_ends/terminal/kitty_graphics.h"

namespace front_ends::terminal {
namespace {

constexpr std::uint8_t escape = 0x1b;

using Match = ReplyFilter::Match;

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

}  // namespace

std::size_t ReplyFilter::TerminatorSearch::find(std::span<const std::uint8_t> bytes,
                                                std::size_t from, std::size_t limit) {
  if (from < searched_from || (found != npos && found < from)) {
    searched_from = from;
    searched_to = from;
    found = npos;
  }
  if (found != npos) {
    return found < limit ? found : npos;
  }
  // Every position before searched_to starts no terminator, so a search
  // from further on goes on from there: each byte is looked at once.
  std::size_t i = std::max(from, searched_to);
  const std::size_t end = std::min(limit, bytes.size());
  for (; i < end; ++i) {
    if (kind == Ends::at_final_byte) {
      if (bytes[i] < 0x20 || bytes[i] > 0x3f) {
        found = i;
        break;
      }
      continue;
    }
    if (kind == Ends::at_bel_or_st && bytes[i] == 0x07) {
      found = i;
      break;
    }
    if (bytes[i] == escape) {
      if (i + 1 == bytes.size()) {
        break;  // ESC \ may be split here
      }
      if (bytes[i + 1] == '\\') {
        found = i;
        break;
      }
    }
  }
  searched_to = i;
  return found != npos && found < limit ? found : npos;
}

void ReplyFilter::TerminatorSearch::drop_front(std::size_t count) {
  searched_from = searched_from > count ? searched_from - count : 0;
  searched_to = searched_to > count ? searched_to - count : 0;
  if (found != npos) {
    found = found >= count ? found - count : npos;
  }
}

// Looks at the escape sequence at bytes[at]. Keys send CSI sequences too,
// but never with a private marker '?' first and never ending in 't'; keys
// never send APC, and the DCS and OSC replies asked for have prefixes no
// key sends. A reply is no longer than max_reply, counted from its ESC, so
// whether bytes are one is decided by their place, not by how much of them
// has arrived.
ReplyFilter::Scan ReplyFilter::scan_escape(std::span<const std::uint8_t> bytes, std::size_t at) {
  const std::size_t limit = at + max_reply;
  if (bytes.size() < at + 2) {
    return {Match::incomplete, 0};
  }
  Match prefix = Match::reply;
  std::size_t body = at + 2;
  TerminatorSearch* search = &string_end_;
  switch (bytes[at + 1]) {
    case '_':
      break;
    case 'P':
      prefix = starts_with(bytes, at + 2, ">|");
      body = at + 4;
      break;
    case ']':
      prefix = starts_with(bytes, at + 2, "4;");
      body = at + 4;
      search = &osc_end_;
      break;
    case '[': {
      const std::size_t i = csi_end_.find(bytes, at + 2, limit);
      if (i == npos) {
        return {bytes.size() >= limit ? Match::not_reply : Match::incomplete, 0};
      }
      const bool private_marker = i > at + 2 && bytes[at + 2] == '?';
      if (bytes[i] < 0x40 || bytes[i] > 0x7e || !(private_marker || bytes[i] == 't')) {
        return {Match::not_reply, 0};
      }
      return {Match::reply, i + 1 - at};
    }
    default:
      return {Match::not_reply, 0};
  }
  if (prefix != Match::reply) {
    return {prefix, 0};
  }
  // The terminator is at most two bytes, and all of it within the limit.
  const std::size_t terminator = search->find(bytes, body, limit - 1);
  if (terminator != npos) {
    const std::size_t length = terminator - at + (bytes[terminator] == 0x07 ? 1 : 2);
    return {Match::reply, length};
  }
  return {bytes.size() >= limit ? Match::not_reply : Match::incomplete, 0};
}

namespace {

// The numbers of a CSI parameter list, "1;0;256": an empty field is 0.
std::vector<int> numbers_of(std::string_view text) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 1'000'000);
      any = true;
    } else if (c == ';') {
      numbers.push_back(value);
      value = 0;
      any = true;
    } else {
      break;
    }
  }
  if (any) {
    numbers.push_back(value);
  }
  return numbers;
}

}  // namespace

std::string start_up_queries(std::string_view before_attributes) {
  std::string text = "\x1b[>0q\x1b[16t\x1b[14t\x1b[?u\x1b[?1070$p\x1b[?2026$p\x1b]4";
  for (int i = 0; i < 256; ++i) {
    text += ';';
    text += std::to_string(i);
    text += ";?";
  }
  text += "\x1b\\";
  text += before_attributes;
  text += "\x1b[c";
  return text;
}

std::string kitty_graphics_questions(const std::string& shared_memory_name) {
  // One pixel, 24-bit RGB, in the escape itself.
  std::string text = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  if (!shared_memory_name.empty()) {
    text += "\x1b_Gi=32,s=1,v=1,a=q,t=s,f=24;";
    append_base64({reinterpret_cast<const std::uint8_t*>(shared_memory_name.data()),
                   shared_memory_name.size()},
                  text);
    text += "\x1b\\";
  }
  return text;
}

std::string kitty_graphics_queries(const std::string& shared_memory_name) {
  return kitty_graphics_questions(shared_memory_name) + "\x1b[c";
}

std::string sixel_register_query() {
  return "\x1b[?1;1;0S\x1b[c";
}

bool TerminalReport::is_kitty() const {
  return kitty_graphics || kitty_shared_memory || version.starts_with("kitty");
}

bool TerminalReport::has_sixel() const {
  return device_attributes_seen &&
         std::find(device_attributes.begin() + (device_attributes.empty() ? 0 : 1),
                   device_attributes.end(), 4) != device_attributes.end();
}

void ReplyFilter::filter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& keys) {
  kept_.insert(kept_.end(), input.begin(), input.end());
  const std::span<const std::uint8_t> bytes(kept_);
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != escape) {
      // Keys up to the next escape go through as they are.
      const auto* next =
          static_cast<const std::uint8_t*>(std::memchr(bytes.data() + i, escape, bytes.size() - i));
      const std::size_t end = next == nullptr ? bytes.size() : next - bytes.data();
      keys.insert(keys.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                  bytes.begin() + static_cast<std::ptrdiff_t>(end));
      i = end;
      continue;
    }
    const Scan scan = scan_escape(bytes, i);
    if (scan.match == Match::incomplete) {
      break;
    }
    if (scan.match == Match::not_reply) {
      keys.push_back(bytes[i]);
      ++i;
      continue;
    }
    take_reply(bytes.subspan(i, scan.length));
    i += scan.length;
  }
  kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(i));
  string_end_.drop_front(i);
  osc_end_.drop_front(i);
  csi_end_.drop_front(i);
}

void ReplyFilter::expire(std::vector<std::uint8_t>& keys) {
  keys.insert(keys.end(), kept_.begin(), kept_.end());
  kept_.clear();
  string_end_ = TerminatorSearch{TerminatorSearch::Ends::at_st};
  osc_end_ = TerminatorSearch{TerminatorSearch::Ends::at_bel_or_st};
  csi_end_ = TerminatorSearch{TerminatorSearch::Ends::at_final_byte};
}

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
        const std::size_t colour_end = std::min(rest.find(';'), rest.size());
        const std::string_view colour = rest.substr(0, colour_end);
        rest.remove_prefix(std::min(colour_end + 1, rest.size()));
        const TerminalColour parsed = parse_terminal_colour(colour);
        if (index.size() != 1 || index[0] > 255 || !parsed.reported) {
          continue;
        }
        TerminalColour& entry = report_.palette[static_cast<std::size_t>(index[0])];
        if (!entry.reported) {
          ++report_.palette_entries_reported;
        }
        entry = parsed;
      }
      return;
    }
    default:
      break;
  }
  // CSI: parameters, intermediates, final byte.
  const char final_byte = text.back();
  const bool private_marker = text.size() > 2 && text[2] == '?';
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

}  // namespace front_ends::terminal
