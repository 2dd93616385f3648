/*
 * Counts the frames due at a host time, starting the grid again once the next frame is more than
 * resume_after past its due time.
 */
#include "front_ends/page/frame_schedule.h"

namespace front_ends::page {

int FrameSchedule::frames_due(machine::Nanoseconds now) {
  if (refreshes_.started() && now - refreshes_.time_of_refresh(refreshes_.refresh_index() +
                                                               refreshes_.refreshes_per_frame()) >
                                  resume_after) {
    restart();
  }
  return static_cast<int>(refreshes_.refreshes_due(now));
}

}  // namespace front_ends::page
