// A front-end for tests: scripted keyboard bytes in, recorded frames out,
// and the port writes too while it is observing them (ObservedPortWrites).
// Unpaced.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "machine/display.h"
#include "machine/front_end.h"

namespace front_ends::recorder {

struct RecordedFrame {
  std::vector<std::uint8_t> frame_memory;  // 64,000 bytes
  machine::Dac dac;
};

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  friend bool operator==(const PortWrite&, const PortWrite&) = default;
};

class Recorder final : public machine::FrontEnd, public machine::PortWriteObserver {
 public:
  // Key bytes delivered at refresh n (frames count from 1), in order; the
  // port then holds the last. Refreshes without a script deliver nothing.
  std::map<int, std::vector<std::uint8_t>> key_script;
  // Frames whose picture and DAC are kept.
  std::set<int> frames_to_keep;
  // Whether mode 13h can be shown.
  bool display_available = true;
  // A refresh at which the host asks the program to end (0: never).
  int host_end_at_refresh = 0;
  // Whether that end is the display going away rather than a request.
  bool display_goes_away = false;

  // What the run left behind.
  int refreshes = 0;
  int opens = 0;
  int closes = 0;
  std::map<int, RecordedFrame> kept_frames;
  std::vector<PortWrite> port_writes;

  bool open_display() override;
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override;
  void port_written(std::uint16_t port, std::uint8_t value) override;
  void close_display() override;
  [[nodiscard]] bool display_lost() const override {
    return display_goes_away && refreshes >= host_end_at_refresh && host_end_at_refresh != 0;
  }
};

}  // namespace front_ends::recorder
