// A presenter that draws nothing and notes what the window front-end asks
// of it, with the number of refresh waits behind each call, so that a test
// sees the order the presenter contract names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "front_ends/window/presenter.h"
#include "tests/support/fake_clock.h"

namespace test_support {

struct PresenterCall {
  std::string what;       // "draw", "present", "size", "exposure", "device_reset", "gone"
  std::size_t waits = 0;  // refresh waits the clock had seen by then
  friend bool operator==(const PresenterCall&, const PresenterCall&) = default;
};

inline void PrintTo(const PresenterCall& call, std::ostream* out) {
  *out << call.what << "@" << call.waits;
}

struct PresenterRecord {
  std::vector<PresenterCall> calls;
  std::vector<const std::uint8_t*> frames_drawn;
  // The draws, counted from 1, that are to fail.
  std::vector<std::size_t> failing_draws;
};

class RecordingPresenter final : public front_ends::window::Presenter {
 public:
  RecordingPresenter(PresenterRecord& record, const FakeClock& clock)
      : record_(record), clock_(clock) {}
  ~RecordingPresenter() override { note("gone"); }
  RecordingPresenter(const RecordingPresenter&) = delete;
  RecordingPresenter& operator=(const RecordingPresenter&) = delete;

  bool draw(const machine::FrameView& view) override {
    note("draw");
    record_.frames_drawn.push_back(view.frame_memory);
    ++draws_;
    for (const std::size_t failing : record_.failing_draws) {
      if (failing == draws_) {
        return false;
      }
    }
    return true;
  }
  void present() override { note("present"); }
  void window_changed(front_ends::window::WindowChange change) override {
    using front_ends::window::WindowChange;
    note(change == WindowChange::size       ? "size"
         : change == WindowChange::exposure ? "exposure"
                                            : "device_reset");
  }

 private:
  void note(const char* what) { record_.calls.push_back({what, clock_.deadlines.size()}); }

  PresenterRecord& record_;
  const FakeClock& clock_;
  std::size_t draws_ = 0;
};

}  // namespace test_support
