#include "picture/indexed_png.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace picture {

// Measured over all 17,120 frames of the cycle on one core with
// bench/capture/png_measure (mean file size; time to filter and deflate):
// no filter, as libpng writes indexed pictures, 18,918 bytes in 3.1 ms; Up
// at level 6 2,683 bytes in 0.6 ms, level 7 2,592 in 0.8 ms, level 8 2,516
// in 1.3 ms and level 9 2,413 in 1.9 ms. Level 7 is the smallest within a
// millisecond. libpng's adaptive choice per row is 6,100 bytes (the small
// signed sum it seeks says little of how well indices deflate), Sub,
// Average and Paeth about three times Up's size; Z_FILTERED and zlib's larger memory change nothing
// much, Z_RLE is six times larger.
const PngCompression chosen_png_compression{PngRowFilter::up, 7, Z_DEFAULT_STRATEGY, 8};

namespace {

constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t colour_type_palette = 3;
constexpr std::size_t row_bytes = 1 + machine::frame_width;  // the filter's byte, then the row
constexpr int zlib_window_bits = 15;

int paeth_predictor(int left, int above, int above_left) {
  const int estimate = left + above - above_left;
  const int to_left = std::abs(estimate - left);
  const int to_above = std::abs(estimate - above);
  const int to_above_left = std::abs(estimate - above_left);
  if (to_left <= to_above && to_left <= to_above_left) {
    return left;
  }
  return to_above <= to_above_left ? above : above_left;
}

// One row through one filter into out (frame_width bytes); above is the
// row before, all zeros for the first row, as PNG has it.
void filter_row(PngRowFilter filter, const std::uint8_t* row, const std::uint8_t* above,
                std::uint8_t* out) {
  for (int x = 0; x < machine::frame_width; ++x) {
    const int left = x > 0 ? row[x - 1] : 0;
    const int up = above[x];
    const int up_left = x > 0 ? above[x - 1] : 0;
    int predicted = 0;
    switch (filter) {
      case PngRowFilter::sub:
        predicted = left;
        break;
      case PngRowFilter::up:
        predicted = up;
        break;
      case PngRowFilter::average:
        predicted = (left + up) / 2;
        break;
      case PngRowFilter::paeth:
        predicted = paeth_predictor(left, up, up_left);
        break;
      case PngRowFilter::none:
      case PngRowFilter::adaptive:
        break;
    }
    out[x] = static_cast<std::uint8_t>(row[x] - predicted);
  }
}

long signed_magnitude(const std::uint8_t* bytes) {
  long sum = 0;
  for (int x = 0; x < machine::frame_width; ++x) {
    sum += std::abs(static_cast<int>(static_cast<std::int8_t>(bytes[x])));
  }
  return sum;
}

// Every row after the byte that names its filter.
void filter_frame(const std::uint8_t* frame_memory, PngRowFilter filter,
                  std::vector<std::uint8_t>* rows) {
  static constexpr std::array<std::uint8_t, machine::frame_width> zero_row{};
  rows->resize(row_bytes * machine::frame_height);
  std::array<std::uint8_t, machine::frame_width> trial{};
  for (int y = 0; y < machine::frame_height; ++y) {
    const std::uint8_t* row = frame_memory + static_cast<std::ptrdiff_t>(y) * machine::frame_width;
    const std::uint8_t* above = y > 0 ? row - machine::frame_width : zero_row.data();
    std::uint8_t* out = rows->data() + static_cast<std::size_t>(y) * row_bytes;
    PngRowFilter chosen = filter;
    if (filter == PngRowFilter::adaptive) {
      long best = -1;
      for (const PngRowFilter candidate : {PngRowFilter::none, PngRowFilter::sub, PngRowFilter::up,
                                           PngRowFilter::average, PngRowFilter::paeth}) {
        filter_row(candidate, row, above, trial.data());
        const long magnitude = signed_magnitude(trial.data());
        if (best < 0 || magnitude < best) {
          best = magnitude;
          chosen = candidate;
        }
      }
    }
    out[0] = static_cast<std::uint8_t>(chosen);
    filter_row(chosen, row, above, out + 1);
  }
}

}  // namespace

bool deflate_indexed_frame(const std::uint8_t* frame_memory, const PngCompression& compression,
                           std::vector<std::uint8_t>* deflated) {
  std::vector<std::uint8_t> rows;
  filter_frame(frame_memory, compression.filter, &rows);
  z_stream stream{};
  if (deflateInit2(&stream, compression.level, Z_DEFLATED, zlib_window_bits,
                   compression.memory_level, compression.strategy) != Z_OK) {
    return false;
  }
  deflated->resize(deflateBound(&stream, static_cast<uLong>(rows.size())));
  stream.next_in = rows.data();
  stream.avail_in = static_cast<uInt>(rows.size());
  stream.next_out = deflated->data();
  stream.avail_out = static_cast<uInt>(deflated->size());
  const int result = deflate(&stream, Z_FINISH);
  deflated->resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

void append_png_number(std::vector<std::uint8_t>* out, std::uint32_t value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out->push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void append_png_chunk(std::vector<std::uint8_t>* out, const char (&type)[5],
                      const std::uint8_t* data, std::size_t size) {
  append_png_number(out, static_cast<std::uint32_t>(size));
  const std::size_t type_at = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data, data + size);
  const uLong crc =
      crc32(crc32(0, nullptr, 0), out->data() + type_at, static_cast<uInt>(out->size() - type_at));
  append_png_number(out, static_cast<std::uint32_t>(crc));
}

void append_png_signature_and_header(std::vector<std::uint8_t>* out) {
  out->insert(out->end(), std::begin(png_signature), std::end(png_signature));
  std::vector<std::uint8_t> header;
  append_png_number(&header, machine::frame_width);
  append_png_number(&header, machine::frame_height);
  header.push_back(8);  // bits per index
  header.push_back(colour_type_palette);
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering: each row names its filter
  header.push_back(0);  // not interlaced
  append_png_chunk(out, "IHDR", header);
}

void append_png_palette(std::vector<std::uint8_t>* out, const machine::Dac& dac) {
  std::array<std::uint8_t, machine::dac_entries * 3> rgb{};
  for (int i = 0; i < machine::dac_entries; ++i) {
    const machine::DisplayColour colour = display_colour(dac[static_cast<std::size_t>(i)]);
    rgb[static_cast<std::size_t>(i) * 3] = colour.red;
    rgb[static_cast<std::size_t>(i) * 3 + 1] = colour.green;
    rgb[static_cast<std::size_t>(i) * 3 + 2] = colour.blue;
  }
  append_png_chunk(out, "PLTE", rgb.data(), rgb.size());
}

bool encode_indexed_png(const machine::FrameView& view, std::vector<std::uint8_t>* png,
                        const PngCompression& compression) {
  png->clear();
  std::vector<std::uint8_t> deflated;
  if (!deflate_indexed_frame(view.frame_memory, compression, &deflated)) {
    return false;
  }
  png->reserve(deflated.size() + 1024);
  append_png_signature_and_header(png);
  append_png_palette(png, *view.dac);
  append_png_chunk(png, "IDAT", deflated);
  append_png_chunk(png, "IEND", nullptr, 0);
  return true;
}

}  // namespace picture
