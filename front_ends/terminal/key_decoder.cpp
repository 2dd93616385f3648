#include "front_ends/terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace front_ends::terminal {
namespace {

constexpr std::uint8_t esc = 0x1B;

// The key n places after `first` in set-1 order (the function keys).
constexpr machine::PcKey key_after(machine::PcKey first, long n) {
  return static_cast<machine::PcKey>(static_cast<long>(first) + n);
}

void emit(std::vector<std::uint8_t>& out, machine::PcKey key,
          machine::KeyEvent event = machine::KeyEvent::press, machine::HeldModifiers held = {}) {
  const machine::ScanCodeBytes sent = scan_code_bytes(key, event, held);
  for (const std::uint8_t byte : sent.view()) {
    out.push_back(byte);
  }
}

// The US layout, unshifted and shifted, in set-1 order of the keys.
struct CharacterKey {
  char plain;
  char shifted;
  std::uint8_t key;  // its machine::PcKey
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

// How many bytes of a UTF-8 character stand at the front of `bytes`: its
// whole length once all of it is there, 0 while it may still be coming. A
// byte that cannot begin a character, or a lead byte whose character breaks
// off, is one byte on its own, so whatever follows it is read as it stands.
std::size_t utf8_character_length(std::span<const std::uint8_t> bytes) {
  const std::uint8_t lead = bytes[0];
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) {
      return 0;
    }
    if ((bytes[i] & 0xC0) != 0x80) {
      return 1;
    }
  }
  return length;
}

// The kitty protocol's numbers for the keys that have no character.
machine::PcKey kitty_functional_key(long number) {
  switch (number) {
    case 27:
      return machine::PcKey::escape;
    case 13:
      return machine::PcKey::enter;
    case 9:
      return machine::PcKey::tab;
    case 127:
      return machine::PcKey::backspace;
    case 57358:
      return machine::PcKey::caps_lock;
    case 57359:
      return machine::PcKey::scroll_lock;
    case 57360:
      return machine::PcKey::num_lock;
    case 57361:
      return machine::PcKey::print_screen;
    case 57362:
      return machine::PcKey::pause;
    case 57363:
      return machine::PcKey::menu;
    case 57409:
      return machine::PcKey::keypad_period;
    case 57410:
      return machine::PcKey::keypad_divide;
    case 57411:
      return machine::PcKey::keypad_multiply;
    case 57412:
      return machine::PcKey::keypad_minus;
    case 57413:
      return machine::PcKey::keypad_plus;
    case 57414:
      return machine::PcKey::keypad_enter;
    case 57417:
      return machine::PcKey::keypad_4;  // keypad left
    case 57418:
      return machine::PcKey::keypad_6;  // keypad right
    case 57419:
      return machine::PcKey::keypad_8;  // keypad up
    case 57420:
      return machine::PcKey::keypad_2;  // keypad down
    case 57421:
      return machine::PcKey::keypad_9;  // keypad page up
    case 57422:
      return machine::PcKey::keypad_3;  // keypad page down
    case 57423:
      return machine::PcKey::keypad_7;  // keypad home
    case 57424:
      return machine::PcKey::keypad_1;  // keypad end
    case 57425:
      return machine::PcKey::keypad_0;  // keypad insert
    case 57426:
      return machine::PcKey::keypad_period;  // keypad delete
    case 57427:
      return machine::PcKey::keypad_5;  // keypad begin
    case 57441:
      return machine::PcKey::left_shift;
    case 57442:
      return machine::PcKey::left_ctrl;
    case 57443:
      return machine::PcKey::left_alt;
    case 57444:
      return machine::PcKey::left_windows;
    case 57447:
      return machine::PcKey::right_shift;
    case 57448:
      return machine::PcKey::right_ctrl;
    case 57449:
      return machine::PcKey::right_alt;
    case 57450:
      return machine::PcKey::right_windows;
    default:
      break;
  }
  if (number >= 57399 && number <= 57408) {  // keypad 0 to 9
    constexpr machine::PcKey keypad_digits[10] = {
        machine::PcKey::keypad_0, machine::PcKey::keypad_1, machine::PcKey::keypad_2,
        machine::PcKey::keypad_3, machine::PcKey::keypad_4, machine::PcKey::keypad_5,
        machine::PcKey::keypad_6, machine::PcKey::keypad_7, machine::PcKey::keypad_8,
        machine::PcKey::keypad_9};
    return keypad_digits[number - 57399];
  }
  if (number > 32 && number < 127) {
    bool shifted = false;
    return key_of_character(static_cast<std::uint8_t>(number), &shifted);
  }
  if (number == 32) {
    return machine::PcKey::space;
  }
  return machine::PcKey::none;
}

// The keys of CSI number ~.
machine::PcKey tilde_key(long number) {
  switch (number) {
    case 1:
    case 7:
      return machine::PcKey::home;
    case 2:
      return machine::PcKey::insert;
    case 3:
      return machine::PcKey::delete_key;
    case 4:
    case 8:
      return machine::PcKey::end;
    case 5:
      return machine::PcKey::page_up;
    case 6:
      return machine::PcKey::page_down;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key_after(machine::PcKey::f1, number - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return key_after(machine::PcKey::f6, number - 17);
    case 23:
      return machine::PcKey::f11;
    case 24:
      return machine::PcKey::f12;
    default:
      return machine::PcKey::none;
  }
}

// The keys of a CSI or SS3 sequence ending in a letter.
machine::PcKey letter_key(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return machine::PcKey::up;
    case 'B':
      return machine::PcKey::down;
    case 'C':
      return machine::PcKey::right;
    case 'D':
      return machine::PcKey::left;
    case 'H':
      return machine::PcKey::home;
    case 'F':
      return machine::PcKey::end;
    case 'P':
      return machine::PcKey::f1;
    case 'Q':
      return machine::PcKey::f2;
    case 'R':
      return machine::PcKey::f3;
    case 'S':
      return machine::PcKey::f4;
    case 'M':
      return machine::PcKey::keypad_enter;  // SS3 only
    default:
      return machine::PcKey::none;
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

machine::KeyEvent event_of(const Parameters& p) {
  switch (p.field[1][1]) {
    case 2:
      return machine::KeyEvent::repeat;
    case 3:
      return machine::KeyEvent::release;
    default:
      return machine::KeyEvent::press;
  }
}

}  // namespace

machine::PcKey key_of_character(std::uint8_t character, bool* shifted) {
  *shifted = false;
  if (character == ' ') {
    return machine::PcKey::space;
  }
  for (const CharacterKey& key : character_keys) {
    if (key.plain == static_cast<char>(character)) {
      return static_cast<machine::PcKey>(key.key);
    }
    if (key.shifted == static_cast<char>(character)) {
      *shifted = true;
      return static_cast<machine::PcKey>(key.key);
    }
  }
  return machine::PcKey::none;
}

void KeyDecoder::decode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
  kept_.insert(kept_.end(), input.begin(), input.end());
  std::span<const std::uint8_t> rest{kept_};
  while (!rest.empty()) {
    const std::size_t decoded_so_far = out.size();
    const std::size_t n = decode_one(rest, out);
    if (n == 0) {
      // Unfinished: kept for the next bytes, and nothing of it sent yet, so
      // a key split across reads is sent once.
      out.resize(decoded_so_far);
      break;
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
    emit(out, machine::PcKey::escape);
  } else if (kept.size() == 2) {
    const std::size_t decoded_so_far = out.size();
    emit(out, machine::PcKey::left_alt);
    if (decode_one(std::span<const std::uint8_t>{kept}.subspan(1), out) == 0) {
      out.resize(decoded_so_far);  // Alt and a cut character: no key
    }
  }
}

std::size_t KeyDecoder::decode_one(std::span<const std::uint8_t> bytes,
                                   std::vector<std::uint8_t>& out) {
  const std::uint8_t c = bytes[0];
  if (c == esc) {
    return decode_escape(bytes, out);
  }
  if (c >= 0x80) {
    return utf8_character_length(bytes);  // no key of a US layout
  }
  switch (c) {
    case '\r':
    case '\n':
      emit(out, machine::PcKey::enter);
      return 1;
    case '\t':
      emit(out, machine::PcKey::tab);
      return 1;
    case 0x7F:
    case 0x08:
      emit(out, machine::PcKey::backspace);
      return 1;
    case 0x00:
      emit(out, machine::PcKey::left_ctrl);
      emit(out, machine::PcKey::space);
      return 1;
    case 0x1C:  // Ctrl-backslash
      emit(out, machine::PcKey::left_ctrl);
      emit(out, machine::PcKey::backslash);
      return 1;
    case 0x1D:  // Ctrl-]
      emit(out, machine::PcKey::left_ctrl);
      emit(out, machine::PcKey::right_bracket);
      return 1;
    case 0x1E:  // Ctrl-^
      emit(out, machine::PcKey::left_ctrl);
      emit(out, machine::PcKey::digit_6);
      return 1;
    case 0x1F:  // Ctrl-_
      emit(out, machine::PcKey::left_ctrl);
      emit(out, machine::PcKey::minus);
      return 1;
    default:
      break;
  }
  bool shifted = false;
  if (c < 0x20) {  // Ctrl and a letter
    emit(out, machine::PcKey::left_ctrl);
    emit(out, key_of_character(static_cast<std::uint8_t>(c + 'a' - 1), &shifted));
    return 1;
  }
  const machine::PcKey key = key_of_character(c, &shifted);
  if (shifted) {
    emit(out, machine::PcKey::left_shift);
  }
  emit(out, key);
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
        emit(out, key_after(machine::PcKey::f1, bytes[3] - 'A'));
      }
      return 4;
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      const std::uint8_t b = bytes[i];
      if (i == max_sequence) {
        // No key is this long: the Esc was garbage, and what follows it is
        // read as it stands. Decided by position, not by how much has
        // arrived, so it comes out the same however the bytes are split.
        return 1;
      }
      if (b >= 0x40 && b <= 0x7E) {
        decode_csi(bytes.subspan(2, i - 2), b, out);
        return i + 1;
      }
      if (b < 0x20 || b > 0x7E) {
        // Not a sequence after all: the Esc and '[' were typed as keys.
        emit(out, machine::PcKey::escape);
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
    emit(out, machine::PcKey::escape);
    return 1;
  }
  // Esc before a key is how a plain terminal sends that key with Alt.
  emit(out, machine::PcKey::left_alt);
  const std::size_t n = decode_one(bytes.subspan(1), out);
  return n == 0 ? 0 : n + 1;
}

void KeyDecoder::decode_csi(std::span<const std::uint8_t> parameter_text, std::uint8_t final_byte,
                            std::vector<std::uint8_t>& out) {
  const Parameters p = parse_parameters(parameter_text);
  if (p.private_marker) {
    return;  // replies and mouse reports are no keys
  }
  const machine::KeyEvent event = event_of(p);
  // The modifier field is one more than a mask: Shift 1, Alt 2, Ctrl 4.
  const long modifiers = p.field[1][0] > 1 ? p.field[1][0] - 1 : 0;
  const machine::HeldModifiers held{(modifiers & 4) != 0, (modifiers & 2) != 0};
  switch (final_byte) {
    case 'u':
      emit(out, kitty_functional_key(p.field[0][0]), event, held);
      return;
    case '~':
      emit(out, tilde_key(p.field[0][0]), event, held);
      return;
    case 'Z':  // Shift-Tab
      emit(out, machine::PcKey::left_shift);
      emit(out, machine::PcKey::tab);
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
  emit(out, letter_key(final_byte == 'M' ? 0 : final_byte), event, held);
}

}  // namespace front_ends::terminal
