/*
 * Runs the program on a thread of its own, in step with a host that says how far it may go. The
 * program's refresh copies each frame into a small ring and sleeps; allow_up_to wakes it, and
 * copy_frame hands a kept frame to the host. Frame numbers, flags and ring are shared under
 * mutex_, and changed_ signals their changes.
 */
#include "front_ends/plasma/program_runner.h"

#include <algorithm>
#include <cstring>

#include "host/host_process.h"
#include "machine/system.h"

namespace front_ends::plasma {

class ProgramRunner::HeldFrontEnd final : public machine::FrontEnd {
 public:
  explicit HeldFrontEnd(ProgramRunner& runner) : runner_(runner) {}
  bool open_display() override { return true; }
  void close_display() override {}

  // Frame 1 is composed before anything is allowed. After allow_up_to(5) the program finishes
  // frame 5 and sleeps here until 6 is allowed or stop is called; returning false then tells it to
  // end.
  bool refresh(const machine::FrameView& view, machine::KeyboardController& /*keyboard*/) override {
    std::unique_lock lock(runner_.mutex_);
    const std::int64_t number = runner_.completed_ + 1;
    FrameCopy& slot = runner_.kept_[static_cast<std::size_t>(number % kept_frames)];
    std::memcpy(slot.frame_memory.data(), view.frame_memory, slot.frame_memory.size());
    slot.dac = *view.dac;
    slot.number = number;
    runner_.completed_ = number;
    runner_.changed_.notify_all();
    // No key ever comes: the keyboard is the desktop's.
    runner_.changed_.wait(lock, [&] { return runner_.stop_ || runner_.allowed_ > number; });
    return !runner_.stop_;
  }

 private:
  ProgramRunner& runner_;
};

void ProgramRunner::start(const machine::Program& program) {
  const std::scoped_lock lock(mutex_);
  // Still true after the program has ended by itself, so a new start takes effect only after stop
  // has joined the old thread.
  if (running_) {
    return;
  }
  program_ = program;
  running_ = true;
  stop_ = false;
  ended_ = false;
  exit_status_ = 0;
  allowed_ = 0;
  completed_ = 0;
  for (FrameCopy& slot : kept_) {
    slot.number = 0;
  }
  thread_ = std::thread([this] { run(); });
}

void ProgramRunner::run() {
  HeldFrontEnd front_end(*this);
  // A run-time error's report goes where Plasma's own output goes.
  host::ProcessConsole console;
  const int status = machine::start_up(front_end, program_, console);
  const std::scoped_lock lock(mutex_);
  ended_ = true;
  exit_status_ = status;
  changed_.notify_all();
}

void ProgramRunner::stop() {
  {
    const std::scoped_lock lock(mutex_);
    if (!running_) {
      return;
    }
    stop_ = true;
    changed_.notify_all();
  }
  // Joined without the lock, which the thread needs to leave its wait and to record its end.
  thread_.join();
  const std::scoped_lock lock(mutex_);
  running_ = false;
}

void ProgramRunner::allow_up_to(std::int64_t frame) {
  const std::scoped_lock lock(mutex_);
  if (frame > allowed_) {
    allowed_ = frame;
    changed_.notify_all();
  }
}

bool ProgramRunner::copy_frame(std::int64_t frame, FrameCopy& out) {
  const std::scoped_lock lock(mutex_);
  const FrameCopy* best = nullptr;
  for (const FrameCopy& slot : kept_) {
    // Finds the newest kept frame no later than the one asked for; number 0 marks an empty slot.
    if (slot.number != 0 && slot.number <= frame &&
        (best == nullptr || slot.number > best->number)) {
      best = &slot;
    }
  }
  if (best == nullptr) {
    return false;
  }
  if (out.number != best->number) {
    out = *best;
  }
  return true;
}

std::int64_t ProgramRunner::frames_completed() {
  const std::scoped_lock lock(mutex_);
  return completed_;
}

bool ProgramRunner::ended() {
  const std::scoped_lock lock(mutex_);
  return ended_;
}

int ProgramRunner::exit_status() {
  const std::scoped_lock lock(mutex_);
  return exit_status_;
}

ProgramRunner& shared_program() {
  static ProgramRunner runner;
  return runner;
}

}  // namespace front_ends::plasma
