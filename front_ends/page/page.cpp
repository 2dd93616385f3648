#include "front_ends/page/page.h"

#include <cmath>
#include <cstddef>

#include "front_ends/page/key_table.h"

// Implemented in page_bridge.js.
extern "C" {
int kestra1_page_open_display();
void kestra1_page_show_frame(const std::uint32_t* rgba_pixels, double frame_number);
double kestra1_page_wait_for_host_frame();
int kestra1_page_held_since_last_frame();
int kestra1_page_calm();
int kestra1_page_next_key_event(char* code, int code_capacity);
void kestra1_page_close_display();
void kestra1_page_program_ended(int exit_code);
}

namespace front_ends::page {
namespace {

// KeyboardEvent.code names are short ASCII words; anything longer is no
// key of an AT keyboard and is cut off, to be ignored.
constexpr int key_code_capacity = 32;

enum KeyEvent : int { no_key_event = -1, key_up = 0, key_down = 1 };

}  // namespace

bool Page::open_display() {
  return kestra1_page_open_display() != 0;
}

bool Page::refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) {
  ++frames_composed_;
  if (frames_still_due_ > 0) {
    --frames_still_due_;
  }
  if (frames_still_due_ == 0) {
    // Only the last frame composed before the browser paints can be seen.
    present(view);
    while (frames_still_due_ == 0) {
      const double now_ms = kestra1_page_wait_for_host_frame();
      if (kestra1_page_held_since_last_frame() != 0) {
        // A held program goes on from its frame, as if never stopped.
        schedule_.restart();
      }
      schedule_.set_pace(kestra1_page_calm() != 0 ? machine::Pace::calm : machine::Pace::full);
      frames_still_due_ = schedule_.frames_due(std::llround(now_ms * 1e6));
    }
  }
  deliver_pending_keys(keyboard);
  return true;
}

void Page::present(const machine::FrameView& view) {
  std::array<std::uint32_t, machine::dac_entries> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const machine::DisplayColour c = display_colour((*view.dac)[i]);
    // RGBA in memory order on a little-endian machine, opaque.
    colours[i] = static_cast<std::uint32_t>(c.red) | static_cast<std::uint32_t>(c.green) << 8U |
                 static_cast<std::uint32_t>(c.blue) << 16U | 0xFF000000U;
  }
  for (std::size_t i = 0; i < canvas_pixels_.size(); ++i) {
    canvas_pixels_[i] = colours[view.frame_memory[i]];
  }
  kestra1_page_show_frame(canvas_pixels_.data(), static_cast<double>(frames_composed_));
}

void Page::deliver_pending_keys(machine::KeyboardController& keyboard) {
  char code[key_code_capacity];
  for (;;) {
    const int event = kestra1_page_next_key_event(code, key_code_capacity);
    if (event == no_key_event) {
      return;
    }
    const machine::ScanCodeBytes sent = keys_.key_event(code, event == key_down);
    for (const std::uint8_t byte : sent.view()) {
      keyboard.deliver(byte);
    }
  }
}

void Page::close_display() {
  kestra1_page_close_display();
}

void Page::program_ended(int exit_code) {
  kestra1_page_program_ended(exit_code);
}

}  // namespace front_ends::page
