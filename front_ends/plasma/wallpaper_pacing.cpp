#include "front_ends/plasma/wallpaper_pacing.h"

namespace front_ends::plasma {

std::int64_t WallpaperPacing::frame_to_show() {
  const machine::Nanoseconds now = clock_.now();
  if (refreshes_.started() &&
      now - refreshes_.time_of_refresh(refreshes_.refresh_index() + 1) > resume_after) {
    // Back in sight: on from the frame shown, on a grid that starts now.
    refreshes_ = machine::RefreshSchedule{};
  }
  const std::int64_t due = refreshes_.refreshes_due(now);
  for (std::int64_t i = 0; i < due; ++i) {
    // At the calm pace a new frame comes at every second refresh only,
    // the first of each pair.
    if (pace_ == Pace::full || refreshes_given_ % 2 == 0) {
      ++frame_;
    }
    ++refreshes_given_;
  }
  return frame_;
}

}  // namespace front_ends::plasma
