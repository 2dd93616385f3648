/*
 * Passes copied frames from one composing thread through a pool of workers and back. A full batch
 * becomes a job held in two places: queue_, where any worker may take it, and its output's
 * in_flight, which keeps the writing order. mutex_ guards queue_, stopping_ and each job's done
 * flag and result. The outputs' own state, the counts and failed_ have no lock, so add_output(),
 * add_frame() and finish() must all be called from the same thread.
 */
#include "capture/encoding_pipeline.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <cstring>
#include <thread>

namespace capture {

int EncodingPipeline::available_cores() {
#ifdef __linux__
  // The cores this process may run on (taskset, a container's share), not
  // all the machine has.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
#endif
  // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

EncodingPipeline::EncodingPipeline(int jobs) : jobs_(std::max(1, jobs)) {
  workers_.reserve(static_cast<std::size_t>(jobs_));
  for (int i = 0; i < jobs_; ++i) {
    // A worker locks mutex_ at once, so threads start only here in the body, when all members are
    // built.
    workers_.emplace_back([this] { work(); });
  }
}

EncodingPipeline::~EncodingPipeline() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so that a worker cannot test its condition and then sleep through the
    // notification. A batch already being encoded still runs to its end before join() returns.
    stopping_ = true;
    queue_.clear();
  }
  work_waiting_.notify_all();
  for (std::thread& worker : workers_) {
    worker.join();
  }
}

void EncodingPipeline::add_output(FrameEncoder& encoder) {
  Output output;
  output.encoder = &encoder;
  output.batch_frames = std::max(1, encoder.batch_frames());
  // By the default rule, 8 workers allow 32 batches in flight for single frames and 9 for groups
  // of pictures.
  output.in_flight_limit =
      static_cast<std::size_t>(std::max(1, encoder.most_batches_in_flight(jobs_)));
  outputs_.push_back(std::move(output));
}

void EncodingPipeline::work() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex_);
      work_waiting_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) {
        return;
      }
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Encoding runs outside the lock; under it the workers would take turns.
    EncodedBatch result = job->encoder->encode(job->batch);
    FrameBatch().swap(job->batch);  // its frames are not needed any more
    {
      const std::lock_guard lock(mutex_);
      // Result and flag change under one lock, so once write_done() has seen done it can read the
      // result without holding it.
      job->result = std::move(result);
      job->done = true;
    }
    job_done_.notify_all();
  }
}

void EncodingPipeline::submit(Output& output) {
  std::shared_ptr<Job> job(std::move(output.filling));
  // Counted now, because the worker empties the batch before write_done() needs the number.
  job->frames = static_cast<long>(job->batch.size());
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(job);
    output.in_flight.push_back(std::move(job));
  }
  work_waiting_.notify_one();
}

// Stops at the first batch that is not done, even if later ones are, which keeps the frame order.
// With batches 4, 5 and 6 in flight and only 4 unfinished, for_none writes nothing, while
// for_oldest waits for 4 and then writes all three.
bool EncodingPipeline::write_done(Output& output, Wait wait, std::string* error) {
  while (!output.in_flight.empty()) {
    std::shared_ptr<Job> oldest = output.in_flight.front();
    {
      std::unique_lock lock(mutex_);
      if (wait != Wait::for_none) {
        job_done_.wait(lock, [&] { return oldest->done; });
      } else if (!oldest->done) {
        return true;
      }
    }
    output.in_flight.pop_front();
    if (!oldest->result.error.empty()) {
      *error = oldest->result.error;
      failed_ = true;
      return false;
    }
    if (!output.encoder->write(oldest->result, error)) {
      failed_ = true;
      return false;
    }
    output.frames_written += oldest->frames;
    if (on_written_) {
      on_written_(frames_written());
    }
    if (wait == Wait::for_oldest) {
      wait = Wait::for_none;
    }
  }
  return true;
}

bool EncodingPipeline::add_frame(long number, const machine::FrameView& view, std::string* error) {
  if (failed_) {
    return false;
  }
  for (Output& output : outputs_) {
    if (output.filling == nullptr) {
      output.filling = std::make_unique<Job>();
      output.filling->encoder = output.encoder;
      output.filling->batch.reserve(static_cast<std::size_t>(output.batch_frames));
    }
    CapturedFrame& frame = output.filling->batch.emplace_back();
    frame.number = number;
    // The same for every output, as frames_added_ grows only after the loop.
    frame.index = frames_added_;
    std::memcpy(frame.frame_memory.data(), view.frame_memory, machine::frame_bytes);
    frame.dac = *view.dac;
    // Must come before submit(): from then on a worker may read what begin() sets.
    if (frames_added_ == 0) {
      output.encoder->begin(frame);
    }
    if (static_cast<int>(output.filling->batch.size()) == output.batch_frames) {
      // At the limit, one batch has to be written before another is queued; this wait is what
      // bounds the memory.
      const bool full = output.in_flight.size() >= output.in_flight_limit;
      if (!write_done(output, full ? Wait::for_oldest : Wait::for_none, error)) {
        return false;
      }
      submit(output);
    }
    if (!write_done(output, Wait::for_none, error)) {
      return false;
    }
  }
  ++frames_added_;
  return true;
}

bool EncodingPipeline::finish(std::string* error) {
  if (failed_) {
    return false;
  }
  for (Output& output : outputs_) {
    if (output.filling != nullptr && !output.filling->batch.empty()) {
      // A last, shorter batch keeps to the bound as every other does: the
      // encoder of each batch in flight holds its own memory.
      if (output.in_flight.size() >= output.in_flight_limit &&
          !write_done(output, Wait::for_oldest, error)) {
        return false;
      }
      submit(output);
    }
    // Waiting for all empties in_flight, so the encoder's finish() follows its last write().
    if (!write_done(output, Wait::for_all, error) || !output.encoder->finish(error)) {
      failed_ = true;
      return false;
    }
  }
  return true;
}

// From the outputs' own counts only: while add_frame() writes, the frame
// being added is not counted in frames_added_ yet, though its batch may
// already be written, and the last report must count it.
long EncodingPipeline::frames_written() const {
  if (outputs_.empty()) {
    return frames_added_;
  }
  // The slowest output decides: one at 30 frames and one at 24 give 24.
  long fewest = outputs_.front().frames_written;
  for (const Output& output : outputs_) {
    fewest = std::min(fewest, output.frames_written);
  }
  return fewest;
}

}  // namespace capture
