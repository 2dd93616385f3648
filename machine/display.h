// The emulated VGA adapter in mode 13h, as the program drives it.
//
//   Segment A000h   64 KiB; offsets 0000h-F9FFh are the 320 x 200 frame
//                   memory, one colour index per pixel, row-major. The last
//                   1,536 bytes exist but are never shown.
//   Port 3C8h       DAC write index: starts a new entry at the value written.
//   Port 3C9h       DAC data: red, green, blue in turn (low 6 bits); the
//                   third completes the entry and moves the index on,
//                   wrapping from 255 to 0.
//
// Byte stores go to the store segment chosen by select_store_segment. Any
// segment but A000h lands in a 64 KiB stand-in for the program's own data
// segment, and a 16-bit offset cannot leave a 64 KiB block, so no store can
// fall outside its buffer whatever the program passes.
#pragma once

#include <cstdint>

#include "machine/front_end.h"

namespace machine {

inline constexpr std::uint16_t video_segment = 0xA000;
inline constexpr std::uint16_t dac_write_index_port = 0x3C8;
inline constexpr std::uint16_t dac_data_port = 0x3C9;
inline constexpr std::uint16_t mode_13h = 0x13;
// The number the program passes to set_display_mode for mode 13h: decimal
// 13, which the mode set reads as BIOS mode 13h.
inline constexpr std::uint16_t mode_13h_request = 13;
inline constexpr std::uint16_t start_up_text_mode = 0x03;
inline constexpr int segment_bytes = 65536;

struct Segment {
  alignas(64) std::uint8_t bytes[segment_bytes];
};

// Sees each I/O write the program makes, before the adapter acts on it: for
// tests of the DAC load. A run of the program has none, and no front-end is
// told of port writes: it shows what they did, at its refresh.
class PortWriteObserver {
 public:
  virtual void port_written(std::uint16_t port, std::uint8_t value) = 0;

 protected:
  PortWriteObserver() = default;
  PortWriteObserver(const PortWriteObserver&) = default;
  PortWriteObserver& operator=(const PortWriteObserver&) = default;
  ~PortWriteObserver() = default;
};

// While it lives, its observer sees every port write.
class ObservedPortWrites {
 public:
  explicit ObservedPortWrites(PortWriteObserver& observer);
  ~ObservedPortWrites();
  ObservedPortWrites(const ObservedPortWrites&) = delete;
  ObservedPortWrites& operator=(const ObservedPortWrites&) = delete;

 private:
  PortWriteObserver* before_;
};

// The adapter's state, program-wide and in fixed storage like every other
// variable of the program.
struct DisplayAdapter {
  Segment video;         // segment A000h
  Segment data_segment;  // where stores go before A000h is selected
  std::uint8_t* store_base;
  std::uint16_t store_segment;
  Dac dac;
  std::uint8_t dac_write_index;
  std::uint8_t dac_component;  // 0 red, 1 green, 2 blue
  ColourEntry dac_pending;
  std::uint16_t display_mode;
  std::uint16_t start_up_mode;
  bool mode_set_called;
};

extern DisplayAdapter display;

// The standard VGA BIOS default palette that a mode set loads.
const Dac& default_palette();

// Sets every adapter variable to its start-up value: the display in the
// start-up text mode, stores aimed at the data segment.
void reset_display_adapter();
// Records the display's state at start.
void record_start_up_display_state();

// Sets the video mode; mode_13h_request selects mode 13h. Raises error 5
// when the front-end cannot show it, changing nothing.
void set_display_mode(std::uint16_t mode);
void select_store_segment(std::uint16_t segment);
void port_write(std::uint16_t port, std::uint8_t value);
// The adapter's refresh after a complete frame: the front-end shows it and
// delivers the key events that came in meanwhile.
void refresh_display();
void restore_display();

// The innermost step of the program: one byte into the selected segment.
inline void store_byte(std::uint16_t offset, unsigned value) {
  display.store_base[offset] = static_cast<std::uint8_t>(value);
}

// The frame memory as the frame composer's row stores see it: the start of
// the selected segment.
inline std::uint8_t* store_segment_base() {
  return display.store_base;
}

}  // namespace machine
