#include "machine/page/frame_schedule.h"

#include <cmath>

namespace machine::page {
namespace {

constexpr double refresh_period_ms = 1000.0 / refresh_hz;

}  // namespace

int FrameSchedule::frames_due(double now_ms) {
  // Due times are counted from an origin rather than summed period by
  // period, so rounding cannot drift the rate over a long run.
  const double next_due_ms = origin_ms_ + static_cast<double>(counted_) * refresh_period_ms;
  if (!started_ || now_ms - next_due_ms > resume_after_ms) {
    started_ = true;
    origin_ms_ = now_ms;
    counted_ = 1;
    return 1;
  }
  if (now_ms < next_due_ms) {
    return 0;
  }
  const auto due_through =
      static_cast<long long>(std::floor((now_ms - origin_ms_) / refresh_period_ms));
  const long long due = due_through + 1 - counted_;
  if (due <= 0) {
    return 0;
  }
  counted_ += due;
  return static_cast<int>(due);
}

}  // namespace machine::page
