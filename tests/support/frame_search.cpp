/*
 * Runs the animation on a front end that displays nothing and hands each refreshed frame to the
 * caller's test. A match or the frame limit sends Esc, and the result is read once start_up
 * returns. Separately, frame pixels are mapped into a scaled picture.
 */
#include "tests/support/frame_search.h"

#include "animation/animation.h"
#include "machine/system.h"
#include "tests/support/memory_console.h"

namespace test_support {
namespace {

class FrameSearch final : public machine::FrontEnd {
 public:
  FrameSearch(long latest_frame, const std::function<bool(const machine::FrameView&)>& matches)
      : latest_frame_(latest_frame), matches_(matches) {}
  bool open_display() override { return true; }
  void close_display() override {}
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override {
    ++frame_;
    // Zero means no match yet, so counting starts at 1; after a match the test isn't called again.
    if (matched_ == 0 && matches_(view)) {
      matched_ = frame_;
    }
    // Checked after the match, so frame latest_frame itself can still match.
    if (matched_ != 0 || frame_ >= latest_frame_) {
      keyboard.deliver(0x01);
    }
    return true;
  }
  [[nodiscard]] long matched() const { return matched_; }

 private:
  long latest_frame_;
  const std::function<bool(const machine::FrameView&)>& matches_;
  long frame_ = 0;
  long matched_ = 0;
};

}  // namespace

long first_matching_frame(long latest_frame,
                          const std::function<bool(const machine::FrameView&)>& matches) {
  FrameSearch search(latest_frame, matches);
  test_support::MemoryConsole console;
  machine::start_up(search,
                    machine::Program{animation::clear_program_variables, animation::run_animation},
                    console);
  return search.matched();
}

PixelCentres pixel_centres(const picture::PixelRect& picture) {
  PixelCentres centres;
  centres.column.reserve(machine::frame_width);
  centres.row.reserve(machine::frame_height);
  for (int x = 0; x < machine::frame_width; ++x) {
    // The centre, (x + 0.5) * width / frame_width, in integers: at three times the frame width,
    // columns 0 and 1 give offsets 1 and 4.
    centres.column.push_back(picture.x + (2 * x + 1) * picture.width / (2 * machine::frame_width));
  }
  for (int y = 0; y < machine::frame_height; ++y) {
    centres.row.push_back(picture.y + (2 * y + 1) * picture.height / (2 * machine::frame_height));
  }
  return centres;
}

}  // namespace test_support
