/*
 * Turns captured frames into an animated PNG. encode() makes finished chunks from a batch without
 * changing the encoder, and write() puts them in the file, behind a header that the first call
 * adds. Sequence numbers come from each frame's own index, so encoding a batch needs nothing from
 * the batches before it, but the batches must be written in frame order. The calls run open(),
 * write() for each batch, then finish().
 */
#include "machine/capture/apng_file.h"

#include <zlib.h>

#include <cstring>

#include "machine/capture/picture_files.h"

namespace machine::capture {

namespace {

constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t colour_type_palette = 3;
constexpr std::uint8_t filter_none = 0;
constexpr std::uint8_t dispose_none = 0;
constexpr std::uint8_t blend_source = 0;
constexpr std::uint32_t loop_for_ever = 0;
constexpr int row_bytes = 1 + frame_width;  // the filter type, then the row

// Most significant byte first, as PNG stores its integers: 0x01020304 goes out as 01 02 03 04.
void put_u32(std::vector<std::uint8_t>* out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void put_u16(std::vector<std::uint8_t>* out, std::uint16_t value) {
  out->push_back(static_cast<std::uint8_t>(value >> 8));
  out->push_back(static_cast<std::uint8_t>(value));
}

// The frame's rows, each after its filter type, deflated as one stream:
// at most about 64 kB, so one chunk holds it. No filter, as libpng does for
// indexed pictures, and zlib's default level: on these frames level 9 is
// slower and no smaller.
bool deflate_frame(const CapturedFrame& frame, std::vector<std::uint8_t>* out) {
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(row_bytes) * frame_height);
  for (int y = 0; y < frame_height; ++y) {
    rows[static_cast<std::size_t>(y) * row_bytes] = filter_none;
    std::memcpy(&rows[static_cast<std::size_t>(y) * row_bytes + 1],
                frame.frame_memory.data() + y * frame_width, frame_width);
  }
  // compressBound() gives the most the deflated rows can take, so compress2() has room enough; it
  // then sets size to the true length, to which the buffer is cut.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  out->resize(size);
  if (compress2(out->data(), &size, rows.data(), static_cast<uLong>(rows.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return false;
  }
  out->resize(size);
  return true;
}

}  // namespace

// The length counts the data alone, while the checksum covers the type and the data but not the
// length, which is why type_at is taken after the length is out. With no data, as for IEND, the
// length is 0 and the checksum covers just the four type bytes.
void append_png_chunk(std::vector<std::uint8_t>* out, const char type[4],
                      const std::vector<std::uint8_t>& data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  const uLong crc =
      crc32(crc32(0, nullptr, 0), out->data() + type_at, static_cast<uInt>(out->size() - type_at));
  put_u32(out, static_cast<std::uint32_t>(crc));
}

bool ApngEncoder::open(std::string* error) {
  return file_.open(path_, error);
}

EncodedBatch ApngEncoder::encode(const FrameBatch& batch) const {
  EncodedBatch encoded;
  for (const CapturedFrame& frame : batch) {
    // The single PLTE chunk is made from palette_, so a frame with another palette would show in
    // wrong colours. The pieces made before it stay in the result beside the error.
    if (frame.dac != palette_) {
      encoded.error = "cannot write " + path_ + ": the colours changed at frame " +
                      std::to_string(frame.number) + ", and an APNG has one palette";
      return encoded;
    }
    std::vector<std::uint8_t> pixels;
    if (!deflate_frame(frame, &pixels)) {
      encoded.error = "cannot write " + path_ + ": out of memory";
      return encoded;
    }
    // The first frame's control chunk is number 0; after it each frame
    // takes two numbers, its control chunk's and its data chunk's.
    const auto index = static_cast<std::uint32_t>(frame.index);
    std::vector<std::uint8_t> control;
    // Frame 0 takes 0, frame 1 takes 1 and 2, frame 2 takes 3 and 4: the numbers run on without a
    // gap across both kinds of chunk.
    put_u32(&control, index == 0 ? 0 : 2 * index - 1);
    put_u32(&control, frame_width);
    put_u32(&control, frame_height);
    put_u32(&control, 0);  // x offset
    put_u32(&control, 0);  // y offset
    put_u16(&control, delay_numerator);
    put_u16(&control, delay_denominator);
    control.push_back(dispose_none);
    control.push_back(blend_source);
    EncodedPiece& piece = encoded.pieces.emplace_back();
    append_png_chunk(&piece.bytes, "fcTL", control);
    // IDAT carries no sequence number; viewers that know nothing of animation show it as a still
    // picture.
    if (index == 0) {
      append_png_chunk(&piece.bytes, "IDAT", pixels);
    } else {
      std::vector<std::uint8_t> data;
      data.reserve(4 + pixels.size());
      put_u32(&data, 2 * index);
      data.insert(data.end(), pixels.begin(), pixels.end());
      append_png_chunk(&piece.bytes, "fdAT", data);
    }
  }
  return encoded;
}

bool ApngEncoder::write(EncodedBatch& encoded, std::string* error) {
  bool ok = true;
  if (!header_written_) {
    std::vector<std::uint8_t> header(std::begin(png_signature), std::end(png_signature));
    std::vector<std::uint8_t> image_header;
    put_u32(&image_header, frame_width);
    put_u32(&image_header, frame_height);
    image_header.push_back(8);  // bits per index
    image_header.push_back(colour_type_palette);
    image_header.push_back(0);  // deflate
    image_header.push_back(0);  // adaptive filtering, each row says its filter
    image_header.push_back(0);  // not interlaced
    append_png_chunk(&header, "IHDR", image_header);
    std::vector<std::uint8_t> animation;
    // The count goes out before any frame does, so frame_count_ must already be the number of
    // frames the file will hold.
    put_u32(&animation, static_cast<std::uint32_t>(frame_count_));
    put_u32(&animation, loop_for_ever);
    append_png_chunk(&header, "acTL", animation);
    const Palette24 rgb = expand_dac(palette_);
    append_png_chunk(&header, "PLTE", std::vector<std::uint8_t>(rgb.begin(), rgb.end()));
    ok = file_.write(header.data(), header.size());
    header_written_ = true;
  }
  for (const EncodedPiece& piece : encoded.pieces) {
    ok = ok && file_.write(piece.bytes.data(), piece.bytes.size());
  }
  if (!ok) {
    *error = file_.write_error();
    file_.discard();
  }
  return ok;
}

// Needs at least one write() before it, which puts the header in. The file is committed only once
// IEND, the last chunk, is written.
bool ApngEncoder::finish(std::string* error) {
  std::vector<std::uint8_t> end;
  append_png_chunk(&end, "IEND", {});
  if (!file_.write(end.data(), end.size())) {
    *error = file_.write_error();
    file_.discard();
    return false;
  }
  return file_.commit(error);
}

}  // namespace machine::capture
