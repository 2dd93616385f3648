// What every output format of the capture tool is to the encoding pipeline.
//
// The program composes its frames one after another, but turning a frame
// into bytes depends on nothing but that frame (or, for video, on the frames
// of its own group of pictures). So the pipeline copies each composed frame
// out of frame memory, encodes batches of consecutive frames on worker
// threads, and hands the results back to the composing thread in frame
// order to be written. The output therefore never depends on how many
// threads there are, as long as a format's batches do not either.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/front_end.h"

namespace capture {

// A composed frame, copied: the program overwrites frame memory at once.
struct CapturedFrame {
  long number = 0;  // in the program's run, counted from 1
  long index = 0;   // position in the output, counted from 0
  std::array<std::uint8_t, machine::frame_bytes> frame_memory{};
  machine::Dac dac{};
  [[nodiscard]] machine::FrameView view() const {
    return machine::FrameView{frame_memory.data(), &dac};
  }
};

using FrameBatch = std::vector<CapturedFrame>;

// One piece of encoded output: a file's worth, a chunk's, or a packet with
// its timing (in frames, for the formats that keep time themselves).
struct EncodedPiece {
  std::vector<std::uint8_t> bytes;
  std::int64_t pts = 0;
  std::int64_t dts = 0;
  bool key = false;
};

struct EncodedBatch {
  std::vector<EncodedPiece> pieces;
  std::string error;  // set when encoding failed: the output then fails
};

class FrameEncoder {
 public:
  FrameEncoder() = default;
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;
  virtual ~FrameEncoder() = default;

  // Consecutive frames per encode(): 1 where frames stand alone, a group of
  // pictures for video. Fixed for the format, never from the thread count.
  [[nodiscard]] virtual int batch_frames() const = 0;
  // The most batches in flight at once (queued, being encoded, or waiting
  // to be written) with this many worker threads: each holds its frames
  // until encoded, and one being encoded its encoder's memory too. By
  // default four a worker for single frames, so that a worker finding its
  // batch written still finds another waiting, and one a worker and one
  // more for groups of pictures.
  [[nodiscard]] virtual int most_batches_in_flight(int workers) const {
    return batch_frames() == 1 ? workers * 4 : workers + 1;
  }
  // On the composing thread, once, before any encode(): the first frame,
  // for what a whole file shares (the palette of an indexed format).
  virtual void begin(const CapturedFrame& /*first*/) {}
  // On a worker thread, several at once on different batches: reads only
  // the batch and what begin() set.
  [[nodiscard]] virtual EncodedBatch encode(const FrameBatch& batch) const = 0;
  // On the composing thread, batch after batch in frame order.
  virtual bool write(EncodedBatch& encoded, std::string* error) = 0;
  // After the last write(): completes the output.
  virtual bool finish(std::string* error) = 0;
};

}  // namespace capture
