// The page front-end: the emulated adapter shown on a canvas of a web page,
// the page's keyboard as the keyboard controller's input, its text area as
// standard output. Built with emscripten only; the bridge to the page is
// page_bridge.js.
//
// The browser runs the program on its one main thread, so the frame loop has
// to give that thread back between frames: refresh() sleeps until the
// browser's next animation frame (the program's stack is unwound and
// rewound around the sleep) and returns once a refresh of the emulated
// adapter is due.
#pragma once

#include <array>
#include <cstdint>

#include "machine/front_end.h"
#include "machine/page/frame_schedule.h"
#include "machine/page/key_table.h"

namespace machine::page {

class Page final : public FrontEnd {
 public:
  bool open_display() override;
  bool refresh(const FrameView& view, KeyboardController& keyboard) override;
  void close_display() override;

  // Tells the page that the program has ended, whatever the end.
  static void program_ended();

 private:
  void present(const FrameView& view);
  void deliver_pending_keys(KeyboardController& keyboard);

  FrameSchedule schedule_;
  PageKeyboard keys_;
  int frames_still_due_ = 0;
  long frames_composed_ = 0;
  // The picture as the canvas takes it: one RGBA word per pixel.
  std::array<std::uint32_t, frame_bytes> canvas_pixels_{};
};

}  // namespace machine::page
