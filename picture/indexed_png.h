// A frame as an 8-bit indexed PNG, its palette the DAC's colours: what the
// capture tool's stills and animated PNG frames and the terminal's kitty
// images are all made of.
//
// PNG compresses a picture in two steps: each row is first filtered (turned
// into its differences from the pixels to its left or above, or left as it
// is, the filter named by the row's first byte), then the filtered rows are
// deflated as one zlib stream. The plasma changes smoothly from row to row,
// so the right filter turns most of a row into a few small numbers that
// deflate packs tightly; libpng's default for indexed pictures is no filter
// at all, which leaves deflate the raw indices.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/front_end.h"

namespace picture {

// PNG's row filters, by the byte that names each in the image data, and
// the choice of one per row by its result.
enum class PngRowFilter : std::uint8_t {
  none = 0,
  sub = 1,      // less the pixel to the left
  up = 2,       // less the pixel above
  average = 3,  // less the mean of those two
  paeth = 4,    // less whichever of left, above and above-left predicts best
  // Per row, whichever of the five gives the smallest sum of magnitudes of
  // its bytes taken as signed: libpng's heuristic.
  adaptive = 5,
};

struct PngCompression {
  PngRowFilter filter;
  int level;         // zlib's 0 to 9
  int strategy;      // zlib's Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE ...
  int memory_level;  // zlib's 1 to 9: the size of its match-finding state
};

// Chosen by measuring every frame of the cycle (bench/capture/png_measure):
// see the note at its definition.
extern const PngCompression chosen_png_compression;

// The frame's rows, each filtered and after its filter's byte, deflated as
// one zlib stream: what an IDAT (or an animation's fdAT) chunk carries.
// False only when zlib cannot have its memory.
bool deflate_indexed_frame(const std::uint8_t* frame_memory, const PngCompression& compression,
                           std::vector<std::uint8_t>* deflated);

// Appends the low `bytes` bytes of value, the most significant first, as
// PNG keeps its numbers.
void append_png_number(std::vector<std::uint8_t>* out, std::uint32_t value, int bytes = 4);

// Appends one chunk: its length, its type, data and the CRC of the two.
void append_png_chunk(std::vector<std::uint8_t>* out, const char (&type)[5],
                      const std::uint8_t* data, std::size_t size);
inline void append_png_chunk(std::vector<std::uint8_t>* out, const char (&type)[5],
                             const std::vector<std::uint8_t>& data) {
  append_png_chunk(out, type, data.data(), data.size());
}

// The signature and the IHDR chunk of a 320 x 200 8-bit indexed picture.
void append_png_signature_and_header(std::vector<std::uint8_t>* out);
// The PLTE chunk: the DAC's 256 colours as a display shows them.
void append_png_palette(std::vector<std::uint8_t>* out, const machine::Dac& dac);

// A whole PNG file of the frame (signature, IHDR, PLTE, IDAT, IEND) in
// *png, replacing what it held; false when out of memory.
bool encode_indexed_png(const machine::FrameView& view, std::vector<std::uint8_t>* png,
                        const PngCompression& compression = chosen_png_compression);

}  // namespace picture
