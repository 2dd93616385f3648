// What the program asks the terminal at start, and the filter that takes
// the terminal's answers out of the keyboard input.
//
// The questions go out in a first write, with primary device attributes
// last: every terminal answers that one, and answers in order, so once its
// reply is in, whatever else was going to answer has:
//
//   CSI > 0 q               XTVERSION: the terminal's name and version
//   CSI 16 t / CSI 14 t     the cell size and the window size in pixels
//   CSI ? u                 the kitty keyboard protocol's flags
//   CSI ? 1070 $ p          whether sixel images get private colour registers
//   CSI ? 2026 $ p          whether the terminal has synchronized output
//   OSC 4 ; n ; ?           the 256 indexed colours, to be given back later
//   ESC _ G ... a=q ...     kitty graphics, once with the pixels in-band and
//                           once in shared memory (which only a terminal on
//                           this machine can read); left out where the
//                           terminal may be tmux, which takes an APC string
//                           as the pane's title and keeps it
//   CSI c                   primary device attributes
//
// then, each in a write of its own after the answers before, ended with
// device attributes again: the kitty graphics questions where they were
// left out and the terminal's version says it is not tmux; and where the
// device attributes offer sixel and the terminal is not kitty (which does
// not know the question):
//
//   CSI ? 1 ; 1 ; 0 S       XTSMGRAPHICS: how many sixel colour registers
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
#include <string_view>
#include <vector>

#include "front_ends/terminal/colour_codes.h"

namespace front_ends::terminal {

// The first write's questions, with `before_attributes` (the kitty
// graphics questions, or nothing) just before the device attributes.
std::string start_up_queries(std::string_view before_attributes = {});
// The kitty graphics questions. `shared_memory_name` names an object of
// three bytes that the shared-memory question offers; empty leaves that
// question out.
std::string kitty_graphics_questions(const std::string& shared_memory_name);
// Those followed by the device attributes, as a write of their own.
std::string kitty_graphics_queries(const std::string& shared_memory_name);
// The sixel colour registers question, followed by the device attributes.
std::string sixel_register_query();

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
  // Each indexed colour as the terminal reported it.
  std::array<TerminalColour, 256> palette;
  int palette_entries_reported = 0;

  // Primary device attributes list 4: sixel graphics.
  [[nodiscard]] bool has_sixel() const;
  // XTVERSION names tmux ("tmux 3.3a").
  [[nodiscard]] bool is_tmux() const { return version.starts_with("tmux "); }
  // kitty answered its graphics questions, or its version names it.
  [[nodiscard]] bool is_kitty() const;
  [[nodiscard]] bool whole_palette_reported() const { return palette_entries_reported == 256; }
  friend bool operator==(const TerminalReport&, const TerminalReport&) = default;
};

class ReplyFilter {
 public:
  // Takes every complete reply out of the kept bytes followed by `input`
  // and appends the rest, the keys, to `keys`. An unfinished sequence that
  // may still become a reply is kept back. The work is linear in the bytes
  // however they arrive: no kept byte is looked at again for each new one.
  void filter(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& keys);
  // No more is coming for the kept bytes: they are keys.
  void expire(std::vector<std::uint8_t>& keys);
  [[nodiscard]] bool has_pending() const { return !kept_.empty(); }
  [[nodiscard]] std::size_t pending_bytes() const { return kept_.size(); }

  [[nodiscard]] const TerminalReport& report() const { return report_; }

  // The longest reply, counted from its ESC: room for all 256 colours in
  // one. An escape with no end within this many bytes is no reply, and its
  // bytes are keys.
  static constexpr std::size_t max_reply = 16 * 1024;

  enum class Match { incomplete, not_reply, reply };

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  struct Scan {
    Match match;
    std::size_t length;
  };
  // Where the end of a sequence after a position is, remembered so that a
  // later search, from a later position or with more bytes arrived, goes on
  // where the last one stopped.
  struct TerminatorSearch {
    // ESC \ ends an APC or DCS, BEL too an OSC, and any byte but a
    // parameter or intermediate a CSI.
    enum class Ends { at_st, at_bel_or_st, at_final_byte };
    Ends kind;
    std::size_t searched_from = 0;
    std::size_t searched_to = 0;  // no terminator begins in [searched_from, searched_to)
    std::size_t found = npos;
    // The first terminator at or after `from` and before `limit`; npos if
    // none has arrived there.
    std::size_t find(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t limit);
    // The first `count` bytes are gone.
    void drop_front(std::size_t count);
  };

  Scan scan_escape(std::span<const std::uint8_t> bytes, std::size_t at);
  void take_reply(std::span<const std::uint8_t> reply);

  std::vector<std::uint8_t> kept_;
  TerminatorSearch string_end_{TerminatorSearch::Ends::at_st};
  TerminatorSearch osc_end_{TerminatorSearch::Ends::at_bel_or_st};
  TerminatorSearch csi_end_{TerminatorSearch::Ends::at_final_byte};
  TerminalReport report_;
};

}  // namespace front_ends::terminal
