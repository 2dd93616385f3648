// Turns the bytes a terminal sends for keys into the set-1 scan codes a PC
// keyboard would have sent for them.
//
// Two dialects arrive on the same wire. A plain terminal sends text bytes,
// control bytes and escape sequences for the special keys, and only when a
// key goes down (or repeats); such a key becomes its make code, with the
// Shift, Ctrl or Alt make before it where the byte implies one. A terminal
// speaking the kitty keyboard protocol with event types sends every press,
// repeat and release as a CSI ... u (or CSI ... ~ / letter) sequence with an
// event field; those become make, make and break codes, so the port shows
// the key's real state.
//
// A lone Esc byte looks exactly like the first byte of a sequence. The
// decoder keeps an unfinished sequence back; the caller, which knows how
// long ago the bytes arrived, calls expire() once no more are coming, and
// the kept bytes are taken as typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "machine/pc_keyboard.h"

namespace front_ends::terminal {

class KeyDecoder {
 public:
  // Decodes every complete key in the kept bytes followed by `input`,
  // appending scan codes to `scan_codes`; an unfinished sequence is kept.
  void decode(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& scan_codes);
  // Takes the kept bytes as complete: a lone Esc is the Esc key.
  void expire(std::vector<std::uint8_t>& scan_codes);
  [[nodiscard]] bool has_pending() const { return !kept_.empty(); }

  // The longest sequence kept back; an Esc with no end within this many
  // bytes is dropped as garbage.
  static constexpr std::size_t max_sequence = 64;

 private:
  // Decodes one key from the front of `bytes`; returns how many bytes it
  // used, or 0 when the sequence there is not complete yet.
  std::size_t decode_one(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  std::size_t decode_escape(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  void decode_csi(std::span<const std::uint8_t> parameters, std::uint8_t final_byte,
                  std::vector<std::uint8_t>& out);

  std::vector<std::uint8_t> kept_;
};

// The key of a character as typed on a US layout, PcKey::none if none;
// *shifted tells whether Shift is needed for it.
machine::PcKey key_of_character(std::uint8_t character, bool* shifted);

}  // namespace front_ends::terminal
