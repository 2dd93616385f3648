// How a fuzz target cuts its input into reads: whole, a byte at a time, or
// in pieces of 1 to `most` bytes whose lengths follow from a seed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace front_ends::terminal::fuzzing {

enum class Cut { whole, bytes, seeded };

// The length of the next read of the `left` bytes still to come.
inline std::size_t next_piece(Cut cut, std::uint32_t& seed, std::size_t left, std::size_t most) {
  if (cut == Cut::bytes) {
    return 1;
  }
  if (cut == Cut::seeded) {
    // A small linear congruential step.
    seed = seed * 1'103'515'245U + 12'345U;
    return std::min<std::size_t>(left, 1 + (seed >> 16) % most);
  }
  return left;
}

}  // namespace front_ends::terminal::fuzzing
