// kestra1-window-timing: kestra1 in its window, exactly as the program runs
// it, noting the wall-clock time at which each frame went to the screen and
// at which the window was handed back. bench/front_ends/window/measure.sh reads the
// notes.
//
// Usage: kestra1-window-timing NOTES_FILE
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "animation/animation.h"
#include "front_ends/window/window_front_end.h"
#include "host/host_process.h"
#include "machine/system.h"

namespace {

std::int64_t wall_clock_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

class Timed final : public machine::FrontEnd {
 public:
  Timed() { presents.reserve(1'000'000); }
  bool open_display() override { return window_.open_display(); }
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
    const bool go_on = window_.refresh(view, keyboard);
    // refresh returns once the frame is on screen and the keys are in.
    if (presents.size() < presents.capacity()) {
      presents.push_back(wall_clock_ns());
    }
    if (esc_frame == 0 && keyboard.port_60h() == 0x01) {
      esc_frame = static_cast<long>(presents.size());
    }
    return go_on;
  }
  void close_display() override {
    window_.close_display();
    closed = wall_clock_ns();
  }
  std::vector<std::int64_t> presents;
  long esc_frame = 0;
  std::int64_t closed = 0;

 private:
  front_ends::window::WindowFrontEnd window_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestra1-window-timing NOTES_FILE\n");
    return 2;
  }
  Timed timed;
  host::ProcessConsole console;
  const int status = machine::start_up(
      timed, machine::Program{animation::clear_program_variables, animation::run_animation},
      console);
  std::FILE* notes = std::fopen(argv[1], "w");
  if (notes == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  for (const std::int64_t t : timed.presents) {
    std::fprintf(notes, "present %lld\n", static_cast<long long>(t));
  }
  std::fprintf(notes, "esc_frame %ld\nclosed %lld\n", timed.esc_frame,
               static_cast<long long>(timed.closed));
  std::fclose(notes);
  return status;
}
