// What the program asks the terminal at start, and the filter that takes
// the terminal's answers out of the keyboard input.
//
// Every question goes out in one write, primary device attributes last:
// every terminal answers that one, and answers in order, so once its reply
// is in, whatever else was going to answer has. The questions:
//
//   ESC _ G ... a=q ...     kitty graphics, once with the pixels in-band and
//                           once in shared memory (which only a terminal on
//                           this machine can read)
//   CSI > 0 q               XTVERSION: the terminal's name and version
//   CSI ? 1 ; 1 ; 0 S       XTSMGRAPHICS: how many sixel colour registers
//   CSI 16 t / CSI 14 t     the cell size and the window size in pixels
//   CSI ? u                 the kitty keyboard protocol's flags
//   CSI ? 1070 $ p          whether sixel images get private colour registers
//   CSI ? 2026 $ p          whether the terminal has synchronized output
//   OSC 4 ; n ; ?           the 256 indexed colours, to be given back later
//   CSI c                   primary device attributes
//
// A reply can arrive in any number of pieces, mixed with keys typed
// meanwhile. The filter keeps an unfinished sequence back until the rest
// arrives, passes keys through untouched, and records what the replies say.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace machine::terminal {

// The image ids of the two kitty graphics questions.
inline constexpr int kitty_in_band_query_id = 31;
inline constexpr int kitty_shared_memory_query_id = 32;

// The start-up questions, in one text. `shared_memory_name` names an object
// of three bytes that the shared-memory question offers; empty leaves that
// question out.
std::string start_up_queries(const std::string& shared_memory_name);

struct TerminalReport {
  bool kitty_graphics = false;       // the in-band question was answered OK
  bool kitty_shared_memory = false;  // the shared-memory question was answered OK
  bool kitty_keyboard = false;
  std::string version;  // XTVERSION's text, e.g. "XTerm(379)"
  int sixel_registers = 0;
  int cell_width_px = 0;
  int cell_height_px = 0;
  int window_width_px = 0;
  int window_height_px = 0;
  // Private sixel colour registers: 1 set, 2 reset, 0 unknown to the
  // terminal or not answered.
  int private_colour_registers = 0;
  // Synchronized output (mode 2026): the terminal shows nothing of what
  // comes between CSI ? 2026 h and l until the l.
  bool synchronized_output = false;
  bool device_attributes_seen = false;
  std::vector<int> device_attributes;
  // How many device attributes replies have come: each answers a question
  // the terminal took only after everything written before it.
  long device_attributes_replies = 0;
  // Each indexed colour as the terminal reported it ("rgb:cdcd/0000/0000"),
  // empty where it did not.
  std::array<std::string, 256> palette;
  int palette_entries_reported = 0;

  // Primary device attributes list 4: sixel graphics.
  [[nodiscard]] bool has_sixel() const;
  [[nodiscard]] bool whole_palette_reported() const { return palette_entries_reported == 256; }
};

class ReplyFilter {
 public:
  // Takes every complete reply out of the kept bytes followed by `input`
  // and appends the rest, the keys, to `keys`. An unfinished sequence that
  // may still become a reply is kept back.
  void filter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& keys);
  // No more is coming for the kept bytes: they are keys.
  void expire(std::vector<std::uint8_t>& keys);
  [[nodiscard]] bool has_pending() const { return !kept_.empty(); }

  [[nodiscard]] const TerminalReport& report() const { return report_; }

  // The longest reply kept back, room for all 256 colours in one; a longer
  // one is dropped as garbage.
  static constexpr std::size_t max_reply = 16 * 1024;

 private:
  void take_reply(std::span<const std::uint8_t> reply);

  std::vector<std::uint8_t> kept_;
  std::vector<std::uint8_t> work_;
  TerminalReport report_;
};

}  // namespace machine::terminal
