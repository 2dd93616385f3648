// Feeds the terminal's key decoder any bytes, cut into reads at any points.
//
// Whatever arrives, the decoder must not fault, and the keys it gives must
// not depend on how the bytes were split into reads: one read, a byte at a
// time, or pieces of the lengths the input's first two bytes choose.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "front_ends/terminal/key_decoder.h"
#include "pieces.h"

namespace {

using front_ends::terminal::KeyDecoder;
using front_ends::terminal::fuzzing::Cut;
using front_ends::terminal::fuzzing::next_piece;

std::vector<std::uint8_t> decode_in_pieces(std::span<const std::uint8_t> bytes, Cut cut,
                                           std::uint32_t seed) {
  KeyDecoder decoder;
  std::vector<std::uint8_t> scan_codes;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece = next_piece(cut, seed, bytes.size() - at, 16);
    decoder.decode(bytes.subspan(at, piece), scan_codes);
    at += piece;
  }
  decoder.expire(scan_codes);
  if (decoder.has_pending()) {
    std::abort();  // expire() takes everything kept
  }
  return scan_codes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::uint32_t seed = static_cast<std::uint32_t>(data[0]) << 8 | data[1];
  const std::span<const std::uint8_t> bytes{data + 2, size - 2};
  const std::vector<std::uint8_t> whole = decode_in_pieces(bytes, Cut::whole, 0);
  if (decode_in_pieces(bytes, Cut::bytes, 0) != whole ||
      decode_in_pieces(bytes, Cut::seeded, seed) != whole) {
    std::abort();  // the same bytes gave other keys in another split
  }
  return 0;
}
