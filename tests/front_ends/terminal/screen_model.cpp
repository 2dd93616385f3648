/*
 * Replays the bytes a program writes to a terminal into a grid of cells, so that a test can look
 * at the resulting screen. Bytes enter through feed, which splits them into characters, control
 * strings and escape sequences and passes them on to put, osc and csi; csi hands colour changes to
 * sgr. The cursor and current colours persist between calls, and put stamps those colours on the
 * cell it writes. Sequences the model has no rule for are collected in unknown_sequences, so a
 * test can notice them.
 */
#include "screen_model.h"

#include <charconv>

namespace front_ends::terminal::testing_support {
namespace {

// A field that is empty or does not start with a number stays -1, so callers can tell it from a
// written 0. The loop runs while start equals the size too, so "" gives {-1} and "5;" gives {5,
// -1}.
std::vector<int> numbers_of(std::string_view text) {
  std::vector<int> numbers;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(";:", start), text.size());
    int value = -1;
    if (end > start) {
      std::from_chars(text.data() + start, text.data() + end, value);
    }
    numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

}  // namespace

// The upper half block paints its top half in the foreground and leaves the background below; the
// lower one is the reverse. A cell never written gives (0, 0), the same as a space on the default
// background.
CellHalves halves_of(const ScreenCell& cell) {
  if (cell.text == "\xE2\x96\x80") {
    return {cell.foreground, cell.background};
  }
  if (cell.text == "\xE2\x96\x84") {
    return {cell.background, cell.foreground};
  }
  if (cell.text == " ") {
    return {cell.background, cell.background};
  }
  return {};
}

void ScreenModel::osc(std::string_view text) {
  // 4;index;rgb:rr/gg/bb;index;rgb:... : the indexed colours redefined.
  if (!text.starts_with("4;")) {
    unknown_sequences.emplace_back(text);
    return;
  }
  text.remove_prefix(2);
  while (!text.empty()) {
    const std::size_t a = text.find(';');
    const std::size_t b = std::min(text.find(';', a + 1), text.size());
    int index = -1;
    std::from_chars(text.data(), text.data() + a, index);
    const std::string_view colour = text.substr(a + 1, b - a - 1);
    // The pair is removed before the colour is judged, so the question branch can continue without
    // looping on it. The clamp covers the last pair, which has no semicolon after it.
    text.remove_prefix(std::min(b + 1, text.size()));
    if (colour == "?") {
      continue;  // a question, which changes nothing
    }
    unsigned r = 0;
    unsigned g = 0;
    unsigned bl = 0;
    // rgb:rr/gg/bb, or rgb:rrrr/gggg/bbbb as a terminal reports them: the
    // top eight bits of each.
    const std::size_t digits = colour.size() == 12 ? 2 : colour.size() == 18 ? 4 : 0;
    // The lengths follow from "rgb:", three components and two slashes: 4 + 3 * 2 + 2 = 12, or 4 +
    // 3 * 4 + 2 = 18. Pairs before a rejected one keep their effect; those after it are not read.
    if (index < 0 || index > 255 || digits == 0 || !colour.starts_with("rgb:")) {
      unknown_sequences.emplace_back(colour);
      return;
    }
    // Two hex digits are read of each component, whatever its width. With four digits green starts
    // at 5 + 4 = 9 and blue at 6 + 8 = 14, so rgb:ffff/8080/0000 is stored as ff, 80, 00.
    std::from_chars(colour.data() + 4, colour.data() + 6, r, 16);
    std::from_chars(colour.data() + 5 + digits, colour.data() + 7 + digits, g, 16);
    std::from_chars(colour.data() + 6 + 2 * digits, colour.data() + 8 + 2 * digits, bl, 16);
    palette[static_cast<std::size_t>(index)] = rgb_tag | r << 16 | g << 8 | bl;
  }
}

// Only the cells are reset: the cursor, the current colours and the modes stay as they are.
void ScreenModel::clear() {
  cells_.assign(static_cast<std::size_t>(columns_) * rows_, ScreenCell{});
}

// Input may be cut anywhere. An unfinished piece is kept in carry_ from its first byte and parsed
// again from there with the next input, so "\x1b[3" followed by "1m" acts as one sequence.
void ScreenModel::feed(std::string_view input) {
  std::string bytes = carry_;
  bytes.append(input);
  carry_.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1B) {
      if (i + 1 >= bytes.size()) {
        carry_ = bytes.substr(i);
        return;
      }
      if (bytes[i + 1] == '_' || bytes[i + 1] == 'P') {
        // APC and DCS strings (the start-up questions) show nothing. CAN
        // cuts a DCS short, as a terminal takes it; kitty reads an APC (a
        // graphics command) to its ST whatever comes before.
        const std::size_t end = bytes.find("\x1b\\", i);
        const std::size_t cancel = bytes[i + 1] == 'P' ? bytes.find('\x18', i) : std::string::npos;
        // npos is the largest value, so a CAN also wins when no ST has arrived yet, and an APC,
        // whose cancel is npos, never takes this branch.
        if (cancel < end) {
          control_strings.push_back(bytes.substr(i, cancel + 1 - i));
          i = cancel + 1;
          continue;
        }
        if (end == std::string::npos) {
          carry_ = bytes.substr(i);
          return;
        }
        control_strings.push_back(bytes.substr(i, end + 2 - i));
        i = end + 2;
        continue;
      }
      if (bytes[i + 1] == ']') {
        const std::size_t end = bytes.find("\x1b\\", i);
        if (end == std::string::npos) {
          carry_ = bytes.substr(i);
          return;
        }
        osc(std::string_view(bytes).substr(i + 2, end - i - 2));
        i = end + 2;
        continue;
      }
      if (bytes[i + 1] != '[') {
        unknown_sequences.push_back(bytes.substr(i, 2));
        i += 2;
        continue;
      }
      std::size_t j = i + 2;
      while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E) && bytes[j] != 0x18 &&
             bytes[j] != 0x1B) {
        ++j;
      }
      if (j >= bytes.size()) {
        carry_ = bytes.substr(i);
        return;
      }
      if (bytes[j] == 0x18 || bytes[j] == 0x1B) {
        // As a terminal does: CAN cancels the sequence, and an Esc starts
        // a new one in its place.
        i = bytes[j] == 0x18 ? j + 1 : j;
        continue;
      }
      csi(std::string_view(bytes).substr(i + 2, j - i - 2), bytes[j]);
      i = j + 1;
    } else if (c == 0x18) {  // CAN ends nothing here: sequences are whole
      ++i;
    } else if (c == '\r') {
      column_ = 0;
      ++i;
    } else if (c == '\n') {
      // A line feed keeps the column, and on the last row the cursor stays put: the model does not
      // scroll.
      row_ = std::min(row_ + 1, rows_ - 1);
      ++i;
    } else if (c >= 0x80) {
      const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (i + length > bytes.size()) {
        carry_ = bytes.substr(i);
        return;
      }
      bool whole = true;
      for (std::size_t k = 1; k < length; ++k) {
        whole = whole && (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
      }
      if (!whole) {  // a character cut short: dropped
        // Only the lead byte is skipped, so an Esc that interrupted the character is still read as
        // the start of a sequence.
        ++i;
        continue;
      }
      put(bytes.substr(i, length));
      i += length;
    } else {
      put(std::string(1, static_cast<char>(c)));
      ++i;
    }
  }
}

void ScreenModel::put(std::string text) {
  ++characters_written;
  // A cursor move to a position is not limited to the grid's size, so this check keeps the write
  // inside cells_; a character outside it is still counted.
  if (row_ < rows_ && column_ < columns_) {
    cells_[static_cast<std::size_t>(row_) * columns_ + column_] =
        ScreenCell{std::move(text), foreground, background};
  }
  // There is no wrapping: at the last column the cursor stays, and the next character overwrites
  // that cell.
  if (column_ < columns_ - 1) {
    ++column_;
  }
}

void ScreenModel::csi(std::string_view parameters, char final_byte) {
  const std::string whole = std::string(parameters) + final_byte;
  if (whole == "?1049h") {
    alternate_screen = true;
  } else if (whole == "?1049l") {
    alternate_screen = false;
  } else if (whole == "?25l") {
    cursor_hidden = true;
  } else if (whole == "?25h") {
    cursor_hidden = false;
  } else if (!parameters.empty() && parameters[0] == '>' && final_byte == 'u') {
    ++kitty_keyboard_depth;
  } else if (whole == "<u") {
    --kitty_keyboard_depth;
  } else if (whole == "?u" || whole == "c" || whole == ">0q" || whole == "?1;1;0S" ||
             whole == "16t" || whole == "14t" || whole == "?1070$p" || whole == "?2026$p" ||
             whole == "?2026h" || whole == "?2026l") {
    // queries: answered by the terminal, change nothing on screen
  } else if (final_byte == 'm') {
    sgr(parameters);
  } else if (final_byte == 'H') {
    const std::vector<int> n = numbers_of(parameters);
    // Positions count from 1 on the wire and from 0 here, and a missing or zero one means 1:
    // "5;10H" gives row 4, column 9, and a bare "H" the top left corner.
    row_ = std::max(1, n.empty() ? 1 : n[0]) - 1;
    column_ = std::max(1, n.size() < 2 ? 1 : n[1]) - 1;
  } else if (final_byte == 'C') {
    const std::vector<int> n = numbers_of(parameters);
    column_ = std::min(columns_ - 1, column_ + std::max(1, n.empty() ? 1 : n[0]));
  } else if (whole == "2J") {
    clear();
  } else {
    unknown_sequences.push_back(whole);
  }
}

void ScreenModel::sgr(std::string_view parameters) {
  const std::vector<int> n = numbers_of(parameters);
  for (std::size_t k = 0; k < n.size(); ++k) {
    // A bare "m" arrives here as -1 and resets both colours just as 0 does.
    if (n[k] <= 0) {
      foreground = 0;
      background = 0;
    } else if ((n[k] == 38 || n[k] == 48) && k + 1 < n.size()) {
      std::uint32_t& target = n[k] == 38 ? foreground : background;
      if (n[k + 1] == 2 && k + 4 < n.size()) {
        // The tag keeps black apart from the default colour 0: 38;2;0;0;0 gives 0x01000000.
        // Skipping the four values used stops them from being read as codes of their own.
        target = rgb_tag | static_cast<std::uint32_t>(n[k + 2] << 16 | n[k + 3] << 8 | n[k + 4]);
        k += 4;
      } else if (n[k + 1] == 5 && k + 2 < n.size()) {
        target = palette_tag | static_cast<std::uint32_t>(n[k + 2]);
        k += 2;
      }
    } else if ((n[k] >= 30 && n[k] <= 37) || (n[k] >= 90 && n[k] <= 97)) {
      // The first 16 indexed colours' own codes.
      foreground = palette_tag | static_cast<std::uint32_t>(n[k] < 90 ? n[k] - 30 : n[k] - 82);
    } else if ((n[k] >= 40 && n[k] <= 47) || (n[k] >= 100 && n[k] <= 107)) {
      // Codes 40 to 47 give entries 0 to 7 and 100 to 107 give 8 to 15, as 107 - 92 = 15.
      background = palette_tag | static_cast<std::uint32_t>(n[k] < 100 ? n[k] - 40 : n[k] - 92);
    } else if (n[k] == 39) {
      foreground = 0;
    } else if (n[k] == 49) {
      background = 0;
    } else {
      unknown_sequences.push_back("SGR " + std::to_string(n[k]));
    }
  }
}

}  // namespace front_ends::terminal::testing_support
