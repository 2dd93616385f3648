#include "machine/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace machine::terminal {
namespace {

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t break_bit = 0x80;
constexpr std::uint8_t extended_prefix = 0xE0;

// A key as a set-1 code; extended keys carry the E0 prefix in the high byte.
using KeyCode = std::uint16_t;
constexpr KeyCode extended(std::uint8_t code) {
  return static_cast<KeyCode>(extended_prefix << 8 | code);
}

constexpr KeyCode key_escape = 0x01;
constexpr KeyCode key_backspace = 0x0E;
constexpr KeyCode key_tab = 0x0F;
constexpr KeyCode key_enter = 0x1C;
constexpr KeyCode key_left_ctrl = 0x1D;
constexpr KeyCode key_left_shift = 0x2A;
constexpr KeyCode key_left_alt = 0x38;
constexpr KeyCode key_space = 0x39;
constexpr KeyCode key_f1 = 0x3B;
constexpr KeyCode key_f11 = 0x57;
constexpr KeyCode key_f12 = 0x58;
constexpr KeyCode key_home = extended(0x47);
constexpr KeyCode key_up = extended(0x48);
constexpr KeyCode key_page_up = extended(0x49);
constexpr KeyCode key_left = extended(0x4B);
constexpr KeyCode key_right = extended(0x4D);
constexpr KeyCode key_end = extended(0x4F);
constexpr KeyCode key_down = extended(0x50);
constexpr KeyCode key_page_down = extended(0x51);
constexpr KeyCode key_insert = extended(0x52);
constexpr KeyCode key_delete = extended(0x53);
constexpr KeyCode key_keypad_enter = extended(0x1C);

enum class Event { press, repeat, release };

void emit(std::vector<std::uint8_t>& out, KeyCode key, Event event = Event::press) {
  if (key == 0) {
    return;
  }
  if ((key >> 8) != 0) {
    out.push_back(static_cast<std::uint8_t>(key >> 8));
  }
  auto code = static_cast<std::uint8_t>(key & 0xFF);
  if (event == Event::release) {
    code |= break_bit;
  }
  out.push_back(code);
}

// The US layout, unshifted and shifted, in set-1 order of the keys.
struct CharacterKey {
  char plain;
  char shifted;
  std::uint8_t make;
};
constexpr std::array<CharacterKey, 47> character_keys = {{
    {'1', '!', 0x02}, {'2', '@', 0x03},  {'3', '#', 0x04}, {'4', '$', 0x05}, {'5', '%', 0x06},
    {'6', '^', 0x07}, {'7', '&', 0x08},  {'8', '*', 0x09}, {'9', '(', 0x0A}, {'0', ')', 0x0B},
    {'-', '_', 0x0C}, {'=', '+', 0x0D},  {'q', 'Q', 0x10}, {'w', 'W', 0x11}, {'e', 'E', 0x12},
    {'r', 'R', 0x13}, {'t', 'T', 0x14},  {'y', 'Y', 0x15}, {'u', 'U', 0x16}, {'i', 'I', 0x17},
    {'o', 'O', 0x18}, {'p', 'P', 0x19},  {'[', '{', 0x1A}, {']', '}', 0x1B}, {'a', 'A', 0x1E},
    {'s', 'S', 0x1F}, {'d', 'D', 0x20},  {'f', 'F', 0x21}, {'g', 'G', 0x22}, {'h', 'H', 0x23},
    {'j', 'J', 0x24}, {'k', 'K', 0x25},  {'l', 'L', 0x26}, {';', ':', 0x27}, {'\'', '"', 0x28},
    {'`', '~', 0x29}, {'\\', '|', 0x2B}, {'z', 'Z', 0x2C}, {'x', 'X', 0x2D}, {'c', 'C', 0x2E},
    {'v', 'V', 0x2F}, {'b', 'B', 0x30},  {'n', 'N', 0x31}, {'m', 'M', 0x32}, {',', '<', 0x33},
    {'.', '>', 0x34}, {'/', '?', 0x35},
}};

// The number of bytes of a UTF-8 sequence from its lead byte.
std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xF0) {
    return 4;
  }
  if (lead >= 0xE0) {
    return 3;
  }
  if (lead >= 0xC0) {
    return 2;
  }
  return 1;
}

// The kitty protocol's numbers for the keys that have no character.
KeyCode kitty_functional_key(long number) {
  switch (number) {
    case 27:
      return key_escape;
    case 13:
      return key_enter;
    case 9:
      return key_tab;
    case 127:
      return key_backspace;
    case 57358:
      return 0x3A;  // Caps Lock
    case 57359:
      return 0x46;  // Scroll Lock
    case 57360:
      return 0x45;  // Num Lock
    case 57361:
      return extended(0x37);  // Print Screen
    case 57363:
      return extended(0x5D);  // Menu
    case 57409:
      return 0x53;  // keypad decimal
    case 57410:
      return extended(0x35);  // keypad divide
    case 57411:
      return 0x37;  // keypad multiply
    case 57412:
      return 0x4A;  // keypad subtract
    case 57413:
      return 0x4E;  // keypad add
    case 57414:
      return key_keypad_enter;
    case 57417:
      return 0x4B;  // keypad left
    case 57418:
      return 0x4D;  // keypad right
    case 57419:
      return 0x48;  // keypad up
    case 57420:
      return 0x50;  // keypad down
    case 57421:
      return 0x49;  // keypad page up
    case 57422:
      return 0x51;  // keypad page down
    case 57423:
      return 0x47;  // keypad home
    case 57424:
      return 0x4F;  // keypad end
    case 57425:
      return 0x52;  // keypad insert
    case 57426:
      return 0x53;  // keypad delete
    case 57427:
      return 0x4C;  // keypad begin
    case 57441:
      return key_left_shift;
    case 57442:
      return key_left_ctrl;
    case 57443:
      return key_left_alt;
    case 57444:
      return extended(0x5B);  // left super
    case 57447:
      return 0x36;  // right shift
    case 57448:
      return extended(0x1D);  // right ctrl
    case 57449:
      return extended(0x38);  // right alt
    case 57450:
      return extended(0x5C);  // right super
    default:
      break;
  }
  if (number >= 57399 && number <= 57408) {  // keypad 0 to 9
    constexpr std::uint8_t keypad_digits[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    return keypad_digits[number - 57399];
  }
  if (number > 32 && number < 127) {
    bool shifted = false;
    return make_code_of_character(static_cast<std::uint8_t>(number), &shifted);
  }
  if (number == 32) {
    return key_space;
  }
  return 0;
}

// The keys of CSI number ~.
KeyCode tilde_key(long number) {
  switch (number) {
    case 1:
    case 7:
      return key_home;
    case 2:
      return key_insert;
    case 3:
      return key_delete;
    case 4:
    case 8:
      return key_end;
    case 5:
      return key_page_up;
    case 6:
      return key_page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<KeyCode>(key_f1 + (number - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<KeyCode>(key_f1 + 5 + (number - 17));
    case 23:
      return key_f11;
    case 24:
      return key_f12;
    default:
      return 0;
  }
}

// The keys of a CSI or SS3 sequence ending in a letter.
KeyCode letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return key_up;
    case 'B':
      return key_down;
    case 'C':
      return key_right;
    case 'D':
      return key_left;
    case 'H':
      return key_home;
    case 'F':
      return key_end;
    case 'P':
      return key_f1;
    case 'Q':
      return key_f1 + 1;
    case 'R':
      return key_f1 + 2;
    case 'S':
      return key_f1 + 3;
    case 'M':
      return key_keypad_enter;  // SS3 only
    default:
      return 0;
  }
}

// Up to three ';' fields of up to three ':' parts each; absent parts are -1.
struct Parameters {
  long field[3][3];
  bool private_marker;  // a leading '?', '>', '<' or '='
  char marker;
};

Parameters parse_parameters(std::span<const std::uint8_t> text) {
  Parameters p{};
  for (auto& f : p.field) {
    std::fill(std::begin(f), std::end(f), -1L);
  }
  std::size_t i = 0;
  if (!text.empty() && text[0] >= '<' && text[0] <= '?') {
    p.private_marker = true;
    p.marker = static_cast<char>(text[0]);
    i = 1;
  }
  int field = 0;
  int part = 0;
  for (; i < text.size(); ++i) {
    const std::uint8_t c = text[i];
    if (c >= '0' && c <= '9') {
      if (field < 3 && part < 3) {
        long& v = p.field[field][part];
        v = (v < 0 ? 0 : v) * 10 + (c - '0');
        if (v > 1'000'000) {
          v = 1'000'000;
        }
      }
    } else if (c == ';') {
      ++field;
      part = 0;
    } else if (c == ':') {
      ++part;
    }
  }
  return p;
}

Event event_of(const Parameters& p) {
  switch (p.field[1][1]) {
    case 2:
      return Event::repeat;
    case 3:
      return Event::release;
    default:
      return Event::press;
  }
}

}  // namespace

std::uint8_t make_code_of_character(std::uint8_t character, bool* shifted) {
  *shifted = false;
  if (character == ' ') {
    return key_space;
  }
  for (const CharacterKey& key : character_keys) {
    if (key.plain == static_cast<char>(character)) {
      return key.make;
    }
    if (key.shifted == static_cast<char>(character)) {
      *shifted = true;
      return key.make;
    }
  }
  return 0;
}

void KeyDecoder::decode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  kept_.insert(kept_.end(), input.begin(), input.end());
  std::span<const std::uint8_t> rest{kept_};
  while (!rest.empty()) {
    const std::size_t n = decode_one(rest, out);
    if (n == 0) {
      if (rest.size() < max_sequence) {
        break;  // unfinished: keep it for the next bytes
      }
      rest = rest.subspan(1);  // no key is this long: skip a byte of garbage
      continue;
    }
    rest = rest.subspan(n);
  }
  kept_.erase(kept_.begin(), kept_.end() - static_cast<std::ptrdiff_t>(rest.size()));
}

void KeyDecoder::expire(std::vector<std::uint8_t>& out) {
  if (kept_.empty()) {
    return;
  }
  const std::vector<std::uint8_t> kept = std::move(kept_);
  kept_.clear();
  if (kept[0] != esc) {
    return;  // a cut UTF-8 character: no key
  }
  // An Esc with nothing after it is the Esc key; with one byte after it,
  // that key with Alt; a cut longer sequence is no key at all.
  if (kept.size() == 1) {
    emit(out, key_escape);
  } else if (kept.size() == 2) {
    emit(out, key_left_alt);
    decode_one(std::span<const std::uint8_t>{kept}.subspan(1), out);
  }
}

std::size_t KeyDecoder::decode_one(std::span<const std::uint8_t> bytes,
                                   std::vector<std::uint8_t>& out) {
  const std::uint8_t c = bytes[0];
  if (c == esc) {
    return decode_escape(bytes, out);
  }
  if (c >= 0x80) {
    const std::size_t length = utf8_length(c);
    return bytes.size() < length ? 0 : length;  // no key of a US layout
  }
  switch (c) {
    case '\r':
    case '\n':
      emit(out, key_enter);
      return 1;
    case '\t':
      emit(out, key_tab);
      return 1;
    case 0x7F:
    case 0x08:
      emit(out, key_backspace);
      return 1;
    case 0x00:
      emit(out, key_left_ctrl);
      emit(out, key_space);
      return 1;
    case 0x1C:  // Ctrl-backslash
      emit(out, key_left_ctrl);
      emit(out, 0x2B);
      return 1;
    case 0x1D:  // Ctrl-]
      emit(out, key_left_ctrl);
      emit(out, 0x1B);
      return 1;
    case 0x1E:  // Ctrl-^
      emit(out, key_left_ctrl);
      emit(out, 0x07);
      return 1;
    case 0x1F:  // Ctrl-_
      emit(out, key_left_ctrl);
      emit(out, 0x0C);
      return 1;
    default:
      break;
  }
  if (c < 0x20) {  // Ctrl and a letter
    bool shifted = false;
    emit(out, key_left_ctrl);
    emit(out, make_code_of_character(static_cast<std::uint8_t>(c + 'a' - 1), &shifted));
    return 1;
  }
  bool shifted = false;
  const std::uint8_t make = make_code_of_character(c, &shifted);
  if (shifted) {
    emit(out, key_left_shift);
  }
  emit(out, make);
  return 1;
}

std::size_t KeyDecoder::decode_escape(std::span<const std::uint8_t> bytes,
                                      std::vector<std::uint8_t>& out) {
  if (bytes.size() < 2) {
    return 0;
  }
  const std::uint8_t introducer = bytes[1];
  if (introducer == '[') {
    // The Linux console's F1 to F5: ESC [ [ A to E.
    if (bytes.size() >= 3 && bytes[2] == '[') {
      if (bytes.size() < 4) {
        return 0;
      }
      if (bytes[3] >= 'A' && bytes[3] <= 'E') {
        emit(out, static_cast<KeyCode>(key_f1 + (bytes[3] - 'A')));
      }
      return 4;
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      const std::uint8_t b = bytes[i];
      if (b >= 0x40 && b <= 0x7E) {
        decode_csi(bytes.subspan(2, i - 2), b, out);
        return i + 1;
      }
      if (b < 0x20 || b > 0x7E) {
        // Not a sequence after all: the Esc and '[' were typed as keys.
        emit(out, key_escape);
        return 1;
      }
    }
    return 0;
  }
  if (introducer == 'O') {
    if (bytes.size() < 3) {
      return 0;
    }
    emit(out, letter_key(bytes[2]));
    return 3;
  }
  if (introducer == esc) {
    emit(out, key_escape);
    return 1;
  }
  // Esc before a key is how a plain terminal sends that key with Alt.
  emit(out, key_left_alt);
  const std::size_t n = decode_one(bytes.subspan(1), out);
  return n == 0 ? 0 : n + 1;
}

void KeyDecoder::decode_csi(std::span<const std::uint8_t> parameter_text, std::uint8_t final_byte,
                            std::vector<std::uint8_t>& out) {
  const Parameters p = parse_parameters(parameter_text);
  if (p.private_marker) {
    if (p.marker == '?' && final_byte == 'u') {
      kitty_flags_reply_seen_ = true;
    } else if (p.marker == '?' && final_byte == 'c') {
      device_attributes_seen_ = true;
    }
    return;  // other replies and mouse reports are no keys
  }
  const Event event = event_of(p);
  switch (final_byte) {
    case 'u':
      emit(out, kitty_functional_key(p.field[0][0]), event);
      return;
    case '~':
      emit(out, tilde_key(p.field[0][0]), event);
      return;
    case 'Z':  // Shift-Tab
      emit(out, key_left_shift);
      emit(out, key_tab);
      return;
    case 'R':
      // With parameters other than 1 this is a cursor position report,
      // which is never asked for; without them, F3.
      if (p.field[0][0] > 1) {
        return;
      }
      break;
    default:
      break;
  }
  emit(out, letter_key(final_byte == 'M' ? 0 : final_byte), event);
}

}  // namespace machine::terminal
