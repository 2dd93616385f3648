// The page front-end: the emulated adapter shown on the canvas of a
// <kestra1-plasma> element, the keys typed while it has the focus as the
// keyboard controller's input. Built with emscripten only; the bridge to the
// element is page_bridge.js, the element itself plasma_element.js.in.
//
// The browser runs the program on its one main thread, so the frame loop has
// to give that thread back between frames: refresh() sleeps until the
// browser's next animation frame (the program's stack is unwound and
// rewound around the sleep) and returns once a refresh of the emulated
// adapter is due. The element decides when that animation frame comes: it
// holds the program in the sleep, with its last frame shown, while paused
// or out of sight. Every element runs its own instance of the program.
#pragma once

#include <array>
#include <cstdint>

#include "front_ends/page/frame_schedule.h"
#include "front_ends/page/key_table.h"
#include "machine/front_end.h"

namespace front_ends::page {

class Page final : public machine::FrontEnd {
 public:
  bool open_display() override;
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override;
  void close_display() override;

  // Tells the element that the program has ended, whatever the end, with
  // its exit status.
  static void program_ended(int exit_code);

 private:
  void present(const machine::FrameView& view);
  void deliver_pending_keys(machine::KeyboardController& keyboard);

  FrameSchedule schedule_;
  PageKeyboard keys_;
  int frames_still_due_ = 0;
  long frames_composed_ = 0;
  // The picture as the canvas takes it: one RGBA word per pixel.
  std::array<std::uint32_t, machine::frame_bytes> canvas_pixels_{};
};

}  // namespace front_ends::page
