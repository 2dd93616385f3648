/*
 * Numbers each refresh and uses that number to pick the frames to copy, the keys to deliver and
 * the point to end.
 */
#include "front_ends/recorder/recorder.h"

namespace front_ends::recorder {

bool Recorder::open_display() {
  ++opens;
  return display_available;
}

bool Recorder::refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) {
  // Counted before use, so the first refresh is 1 and a host_end_at_refresh of 0 never matches.
  ++refreshes;
  if (frames_to_keep.contains(refreshes)) {
    kept_frames[refreshes] =
        RecordedFrame{{view.frame_memory, view.frame_memory + machine::frame_bytes}, *view.dac};
  }
  if (const auto keys = key_script.find(refreshes); keys != key_script.end()) {
    for (const std::uint8_t code : keys->second) {
      keyboard.deliver(code);
    }
  }
  return refreshes != host_end_at_refresh;
}

void Recorder::port_written(std::uint16_t port, std::uint8_t value) {
  port_writes.push_back(PortWrite{port, value});
}

void Recorder::close_display() {
  ++closes;
}

}  // namespace front_ends::recorder
