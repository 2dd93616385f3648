#include "machine/display.h"

#include <algorithm>
#include <cstring>

#include "machine/system.h"

namespace machine {

DisplayAdapter display;

namespace {

PortWriteObserver* port_write_observer = nullptr;

// The VGA BIOS default palette follows a fixed structure: the 16 EGA
// colours, 16 greys, then nine rings of 24 hues (three intensities, each at
// three saturations) going blue, magenta, red, yellow, green, cyan and back
// toward blue, then 8 blacks.
constexpr std::uint8_t ega_levels[4] = {0, 21, 42, 63};
constexpr std::uint8_t grey_levels[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                          28, 32, 36, 40, 45, 50, 56, 63};
// Each ring's five component levels, from the low component to the high.
constexpr std::uint8_t ring_levels[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

ColourEntry ega_colour(int n) {
  // Bits 0-2 are blue, green, red at two thirds; bit 3 adds a third to each.
  // Colour 6 is brown: its green is halved, as every VGA BIOS does.
  const int bright = (n & 8) != 0 ? 1 : 0;
  auto level = [&](int bit) { return ega_levels[((n >> bit) & 1) * 2 + bright]; };
  ColourEntry c{level(2), level(1), level(0)};
  if (n == 6) {
    c.green = ega_levels[1];
  }
  return c;
}

Dac build_default_palette() {
  Dac dac{};
  for (int n = 0; n < 16; ++n) {
    dac[n] = ega_colour(n);
  }
  for (int n = 0; n < 16; ++n) {
    const std::uint8_t g = grey_levels[n];
    dac[16 + n] = ColourEntry{g, g, g};
  }
  for (int ring = 0; ring < 9; ++ring) {
    const std::uint8_t* v = ring_levels[ring];
    const std::uint8_t lo = v[0];
    const std::uint8_t hi = v[4];
    ColourEntry* e = &dac[32 + ring * 24];
    int k = 0;
    for (int s = 0; s < 4; ++s) {  // blue to magenta
      e[k++] = {v[s], lo, hi};
    }
    for (int s = 4; s > 0; --s) {  // magenta to red
      e[k++] = {hi, lo, v[s]};
    }
    for (int s = 0; s < 4; ++s) {  // red to yellow
      e[k++] = {hi, v[s], lo};
    }
    for (int s = 4; s > 0; --s) {  // yellow to green
      e[k++] = {v[s], hi, lo};
    }
    for (int s = 0; s < 4; ++s) {  // green to cyan
      e[k++] = {lo, hi, v[s]};
    }
    for (int s = 4; s > 0; --s) {  // cyan to blue
      e[k++] = {lo, v[s], hi};
    }
  }
  // 248-255 stay black.
  return dac;
}

const Dac default_palette_entries = build_default_palette();

}  // namespace

const Dac& default_palette() {
  return default_palette_entries;
}

void reset_display_adapter() {
  std::memset(&display, 0, sizeof display);
  display.display_mode = start_up_text_mode;
  display.store_base = display.data_segment.bytes;
}

void record_start_up_display_state() {
  display.start_up_mode = display.display_mode;
}

__attribute__((noinline)) void set_display_mode(std::uint16_t mode) {
  const void* caller = __builtin_return_address(0);
  display.mode_set_called = true;
  // Only mode 13h is ever asked for; any other number selects nothing that
  // this adapter can show.
  if (mode != mode_13h_request) {
    raise_run_time_error(illegal_function_call, caller);
  }
  if (display.display_mode == mode_13h) {
    display.dac = default_palette();
    return;
  }
  if (!front_end().open_display()) {
    raise_run_time_error(illegal_function_call, caller);
  }
  std::memset(display.video.bytes, 0, sizeof display.video.bytes);
  display.dac = default_palette();
  display.display_mode = mode_13h;
}

void select_store_segment(std::uint16_t segment) {
  display.store_segment = segment;
  display.store_base = segment == video_segment ? display.video.bytes : display.data_segment.bytes;
}

ObservedPortWrites::ObservedPortWrites(PortWriteObserver& observer) : before_(port_write_observer) {
  port_write_observer = &observer;
}

ObservedPortWrites::~ObservedPortWrites() {
  port_write_observer = before_;
}

void port_write(std::uint16_t port, std::uint8_t value) {
  if (port_write_observer != nullptr) {
    port_write_observer->port_written(port, value);
  }
  if (port == dac_write_index_port) {
    display.dac_write_index = value;
    display.dac_component = 0;
  } else if (port == dac_data_port) {
    const auto intensity = static_cast<std::uint8_t>(value & 0x3F);
    switch (display.dac_component) {
      case 0:
        display.dac_pending.red = intensity;
        break;
      case 1:
        display.dac_pending.green = intensity;
        break;
      default:
        display.dac_pending.blue = intensity;
        break;
    }
    if (++display.dac_component == 3) {
      display.dac[display.dac_write_index] = display.dac_pending;
      display.dac_component = 0;
      ++display.dac_write_index;  // wraps from 255 to 0
    }
  }
}

void refresh_display() {
  if (!front_end().refresh(FrameView{display.video.bytes, &display.dac}, keyboard_controller())) {
    end_program();
  }
}

void restore_display() {
  front_end().close_display();
  display.display_mode = display.start_up_mode;
}

}  // namespace machine
