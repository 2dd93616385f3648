/*
 * Turns each captured frame into the chunks of one animated PNG and writes them in frame order.
 * encode() only reads the encoder's members, so several workers can run it at once; write() and
 * finish() are the ones that touch the file. The header waits for the first write(), because the
 * palette is not known until begin() has been given a frame.
 */
#include "capture/apng_file.h"

#include "picture/indexed_png.h"

namespace capture {

namespace {

// Each frame covers the full picture, so nothing of the one before needs clearing or blending.
constexpr std::uint8_t dispose_none = 0;
constexpr std::uint8_t blend_source = 0;
constexpr std::uint32_t loop_for_ever = 0;

}  // namespace

bool ApngEncoder::open(std::string* error) {
  return file_.open(path_, error);
}

EncodedBatch ApngEncoder::encode(const FrameBatch& batch) const {
  EncodedBatch encoded;
  for (const CapturedFrame& frame : batch) {
    if (frame.dac != palette_) {
      // The pipeline looks at the error before it calls write(), so pieces already built for this
      // batch are not written.
      encoded.error = "cannot write " + path_ + ": the colours changed at frame " +
                      std::to_string(frame.number) + ", and an APNG has one palette";
      return encoded;
    }
    std::vector<std::uint8_t> pixels;
    if (!picture::deflate_indexed_frame(frame.frame_memory.data(), picture::chosen_png_compression,
                                        &pixels)) {
      encoded.error = "cannot write " + path_ + ": out of memory";
      return encoded;
    }
    // The first frame's control chunk is number 0; after it each frame
    // takes two numbers, its control chunk's and its data chunk's.
    const auto index = static_cast<std::uint32_t>(frame.index);
    std::vector<std::uint8_t> control;
    // Index 0 takes 0, index 1 takes 1 and 2, index 2 takes 3 and 4. Derived from the index alone,
    // the numbers have no gaps although workers finish in any order.
    picture::append_png_number(&control, index == 0 ? 0 : 2 * index - 1);
    picture::append_png_number(&control, machine::frame_width);
    picture::append_png_number(&control, machine::frame_height);
    picture::append_png_number(&control, 0);  // x offset
    picture::append_png_number(&control, 0);  // y offset
    picture::append_png_number(&control, delay_, 2);
    picture::append_png_number(&control, delay_denominator, 2);
    control.push_back(dispose_none);
    control.push_back(blend_source);
    EncodedPiece& piece = encoded.pieces.emplace_back();
    picture::append_png_chunk(&piece.bytes, "fcTL", control);
    if (index == 0) {
      picture::append_png_chunk(&piece.bytes, "IDAT", pixels);
    } else {
      std::vector<std::uint8_t> data;
      data.reserve(4 + pixels.size());
      // An fdAT chunk is IDAT data behind a four-byte sequence number, hence the 4 reserved above.
      picture::append_png_number(&data, 2 * index);
      data.insert(data.end(), pixels.begin(), pixels.end());
      picture::append_png_chunk(&piece.bytes, "fdAT", data);
    }
  }
  return encoded;
}

bool ApngEncoder::write(EncodedBatch& encoded, std::string* error) {
  bool ok = true;
  if (!header_written_) {
    std::vector<std::uint8_t> header;
    picture::append_png_signature_and_header(&header);
    std::vector<std::uint8_t> animation;
    // The count is written ahead of the frames, so exactly this many must follow.
    picture::append_png_number(&animation, static_cast<std::uint32_t>(frame_count_));
    picture::append_png_number(&animation, loop_for_ever);
    picture::append_png_chunk(&header, "acTL", animation);
    picture::append_png_palette(&header, palette_);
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

bool ApngEncoder::finish(std::string* error) {
  std::vector<std::uint8_t> end;
  picture::append_png_chunk(&end, "IEND", nullptr, 0);
  if (!file_.write(end.data(), end.size())) {
    *error = file_.write_error();
    file_.discard();
    return false;
  }
  return file_.commit(error);
}

}  // namespace capture
