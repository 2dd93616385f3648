#include "capture/encoding_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

using capture::CapturedFrame;
using capture::EncodedBatch;
using capture::EncodingPipeline;
using capture::FrameBatch;

// Encodes a batch as the indices of its frames, when staggered taking longer
// for earlier batches so that later ones finish first, else at once, so
// that a batch is often done before the composing thread looks for it;
// records what is written.
class RecordingEncoder final : public capture::FrameEncoder {
 public:
  // in_flight_limit 0 keeps the pipeline's default bound.
  explicit RecordingEncoder(int batch_frames, bool staggered = true, long failing_index = -1,
                            int in_flight_limit = 0)
      : batch_frames_(batch_frames),
        staggered_(staggered),
        failing_index_(failing_index),
        in_flight_limit_(in_flight_limit) {}

  [[nodiscard]] int batch_frames() const override { return batch_frames_; }
  [[nodiscard]] int most_batches_in_flight(int workers) const override {
    return in_flight_limit_ > 0 ? in_flight_limit_ : FrameEncoder::most_batches_in_flight(workers);
  }
  void begin(const CapturedFrame& first) override { first_number = first.number; }
  [[nodiscard]] EncodedBatch encode(const FrameBatch& batch) const override {
    const long unwritten = ++encoding_ - written_;
    long seen = most_unwritten_.load();
    while (unwritten > seen && !most_unwritten_.compare_exchange_weak(seen, unwritten)) {
    }
    if (staggered_) {
      std::this_thread::sleep_for(std::chrono::microseconds(200 * (8 - batch.front().index % 8)));
    }
    EncodedBatch encoded;
    for (const CapturedFrame& frame : batch) {
      if (frame.index == failing_index_) {
        encoded.error = "frame " + std::to_string(frame.number) + " failed";
      }
      encoded.pieces.emplace_back().pts = frame.index;
      encoded.pieces.back().bytes.push_back(frame.frame_memory[0]);
    }
    return encoded;
  }
  bool write(EncodedBatch& encoded, std::string* /*error*/) override {
    for (const auto& piece : encoded.pieces) {
      written_indices.push_back(piece.pts);
      written_bytes.push_back(piece.bytes[0]);
    }
    ++written_;
    return true;
  }
  bool finish(std::string* /*error*/) override {
    finished = true;
    return true;
  }

  long first_number = 0;
  std::vector<long> written_indices;
  std::vector<std::uint8_t> written_bytes;
  bool finished = false;
  [[nodiscard]] long most_unwritten() const { return most_unwritten_; }

 private:
  int batch_frames_;
  bool staggered_;
  long failing_index_;
  int in_flight_limit_;
  mutable std::atomic<long> encoding_{0};
  std::atomic<long> written_{0};
  mutable std::atomic<long> most_unwritten_{0};
};

std::vector<std::uint8_t> frame_memory(long number) {
  return std::vector<std::uint8_t>(machine::frame_bytes, static_cast<std::uint8_t>(number * 7));
}

TEST(EncodingPipeline, WritesEveryFrameInOrderWhateverTheJobs) {
  const machine::Dac dac{};
  for (const int jobs : {1, 2, 7}) {
    for (const int batch_frames : {1, 3}) {
      for (const bool staggered : {true, false}) {
        SCOPED_TRACE("jobs " + std::to_string(jobs) + ", batches of " +
                     std::to_string(batch_frames) +
                     (staggered ? ", earlier batches slower" : ", encoded at once"));
        RecordingEncoder encoder(batch_frames, staggered);
        std::vector<long> reported;
        {
          EncodingPipeline pipeline(jobs);
          pipeline.add_output(encoder);
          // Each report is what has been written by then, the batch just
          // written included.
          pipeline.on_written([&](long frames) {
            reported.push_back(frames);
            EXPECT_EQ(frames, static_cast<long>(encoder.written_indices.size()));
          });
          std::string error;
          for (long number = 5; number < 5 + 40; ++number) {
            const auto memory = frame_memory(number);
            ASSERT_TRUE(pipeline.add_frame(number, {memory.data(), &dac}, &error)) << error;
          }
          ASSERT_TRUE(pipeline.finish(&error)) << error;
          EXPECT_EQ(pipeline.frames_written(), 40);
        }
        EXPECT_EQ(encoder.first_number, 5);
        std::vector<long> indices(40);
        std::vector<std::uint8_t> bytes(40);
        for (long i = 0; i < 40; ++i) {
          indices[i] = i;
          bytes[i] = static_cast<std::uint8_t>((i + 5) * 7);
        }
        EXPECT_EQ(encoder.written_indices, indices);
        EXPECT_EQ(encoder.written_bytes, bytes);
        EXPECT_TRUE(encoder.finished);
        ASSERT_FALSE(reported.empty());
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        EXPECT_EQ(reported.back(), 40);
        // However far the composing runs ahead, only a few batches per
        // worker wait to be written.
        EXPECT_LE(encoder.most_unwritten(), 4 * jobs + 1);
      }
    }
  }
}

// The bound an encoder sets on its batches in flight (a video encoder's
// memory is that of the groups it encodes at once) holds with more workers
// than it allows, up to the last batch, shorter than the others, which
// finish() hands over.
TEST(EncodingPipeline, KeepsTheEncodersBoundUpToTheLastShortBatch) {
  const machine::Dac dac{};
  for (const int limit : {1, 2}) {
    SCOPED_TRACE("at most " + std::to_string(limit) + " in flight");
    RecordingEncoder encoder(3, true, -1, limit);
    {
      EncodingPipeline pipeline(7);
      pipeline.add_output(encoder);
      std::string error;
      for (long number = 1; number <= 40; ++number) {
        const auto memory = frame_memory(number);
        ASSERT_TRUE(pipeline.add_frame(number, {memory.data(), &dac}, &error)) << error;
      }
      ASSERT_TRUE(pipeline.finish(&error)) << error;
    }
    EXPECT_EQ(encoder.written_indices.size(), 40U);
    EXPECT_LE(encoder.most_unwritten(), limit);
  }
}

TEST(EncodingPipeline, StopsAtTheFirstFailureInFrameOrder) {
  const machine::Dac dac{};
  RecordingEncoder encoder(1, true, 9);
  EncodingPipeline pipeline(4);
  pipeline.add_output(encoder);
  std::string error;
  bool accepted = true;
  for (long number = 1; accepted && number <= 1000; ++number) {
    const auto memory = frame_memory(number);
    accepted = pipeline.add_frame(number, {memory.data(), &dac}, &error);
  }
  if (accepted) {
    accepted = pipeline.finish(&error);
  }
  EXPECT_FALSE(accepted);
  EXPECT_EQ(error, "frame 10 failed");
  EXPECT_EQ(encoder.written_indices.size(), 9U);  // frames 1 to 9, none after
  EXPECT_FALSE(encoder.finished);
  const auto memory = frame_memory(1);
  EXPECT_FALSE(pipeline.add_frame(1001, {memory.data(), &dac}, &error));
}

}  // namespace
