// A small model of a terminal screen for checking what the program writes:
// it follows the cursor moves, colour changes, clears and characters the
// picture uses, and the mode switches around it, and nothing more.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace front_ends::terminal::testing_support {

// A colour as set: 0 the default, else tagged 24-bit RGB or palette entry.
inline constexpr std::uint32_t rgb_tag = 0x01000000;
inline constexpr std::uint32_t palette_tag = 0x02000000;

struct ScreenCell {
  std::string text;  // empty: never written since the last clear
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
};

// The colours a picture cell shows in its upper and its lower half, by the
// half block (upper or lower) or space it holds; none (0, 0) for any other.
struct CellHalves {
  std::uint32_t upper = 0;
  std::uint32_t lower = 0;
  friend bool operator==(const CellHalves&, const CellHalves&) = default;
};
CellHalves halves_of(const ScreenCell& cell);

class ScreenModel {
 public:
  ScreenModel(int columns, int rows) : columns_(columns), rows_(rows) { clear(); }

  void feed(std::string_view bytes);
  void clear();

  [[nodiscard]] const ScreenCell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(row) * columns_ + column];
  }
  [[nodiscard]] int columns() const { return columns_; }
  [[nodiscard]] int rows() const { return rows_; }

  // The state of the modes the program switches.
  bool alternate_screen = false;
  bool cursor_hidden = false;
  int kitty_keyboard_depth = 0;
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
  // The indexed colours as redefined by OSC 4, as tagged RGB; 0 where not.
  std::array<std::uint32_t, 256> palette{};
  // APC and DCS strings seen, whole.
  std::vector<std::string> control_strings;
  // What was seen that the model does not know.
  std::vector<std::string> unknown_sequences;
  long characters_written = 0;

 private:
  void csi(std::string_view parameters, char final_byte);
  void osc(std::string_view text);
  void sgr(std::string_view parameters);
  void put(std::string text);

  int columns_;
  int rows_;
  int row_ = 0;
  int column_ = 0;
  std::vector<ScreenCell> cells_;
  std::string carry_;  // an unfinished sequence or character
};

}  // namespace front_ends::terminal::testing_support
