// Frames composed in order, encoded on every core, written in order.
//
// The composing thread hands each frame to add_frame(), which copies it into
// the batch each output is filling. A full batch goes to the workers; the
// encoded batches come back to the composing thread, which writes them in
// the order they were made. Each output keeps only a few batches in flight
// (a fixed number per worker), so memory stays the same however many frames
// are captured, and add_frame() waits when the workers fall behind.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/frame_encoder.h"

namespace capture {

class EncodingPipeline {
 public:
  // jobs >= 1 worker threads.
  explicit EncodingPipeline(int jobs);
  EncodingPipeline(const EncodingPipeline&) = delete;
  EncodingPipeline& operator=(const EncodingPipeline&) = delete;
  ~EncodingPipeline();  // abandons whatever is not written

  // Before the first frame; the encoder outlives the pipeline.
  void add_output(FrameEncoder& encoder);

  // False with *error set once an output failed; nothing more is written.
  bool add_frame(long number, const machine::FrameView& view, std::string* error);
  // Encodes what is left, writes it, and finishes every output.
  bool finish(std::string* error);

  // Called on the composing thread whenever a batch has been written, with
  // frames_written() counting it; the last call, in add_frame() or in
  // finish(), reports every frame added.
  void on_written(std::function<void(long frames_written)> observer) {
    on_written_ = std::move(observer);
  }

  // Frames every output has written so far.
  [[nodiscard]] long frames_written() const;

  // The cores this process may run on.
  static int available_cores();

 private:
  struct Job {
    const FrameEncoder* encoder = nullptr;
    FrameBatch batch;
    EncodedBatch result;
    long frames = 0;
    bool done = false;
  };
  struct Output {
    FrameEncoder* encoder = nullptr;
    int batch_frames = 1;
    std::size_t in_flight_limit = 1;
    std::unique_ptr<Job> filling;
    std::deque<std::shared_ptr<Job>> in_flight;  // oldest first
    long frames_written = 0;
  };

  void submit(Output& output);
  enum class Wait { for_none, for_oldest, for_all };
  // Writes the oldest batches that are done, after waiting as told.
  bool write_done(Output& output, Wait wait, std::string* error);
  void work();

  int jobs_;
  long frames_added_ = 0;
  std::vector<Output> outputs_;
  std::mutex mutex_;
  std::condition_variable work_waiting_;
  std::condition_variable job_done_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  bool failed_ = false;
  std::function<void(long)> on_written_;
  std::vector<std::thread> workers_;
};

}  // namespace capture
