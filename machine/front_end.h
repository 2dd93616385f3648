// The one seam between the emulated PC and the host that shows it.
//
// A real VGA adapter scans frame memory and the DAC on its own, and a real
// keyboard controller latches each scan code in port 60h as it arrives. On
// this host both happen at the adapter's refresh: once per frame, after the
// frame is complete, the machine hands the finished picture to the front-end
// and the front-end hands back the key events that arrived since the last
// refresh. Nothing else of the host is reached while the program animates;
// the 64,000 stores of a frame go straight into frame memory.
//
// Exactly one front-end is installed per run (window, terminal, page,
// capture or the test recorder). Its calls, in the order the machine makes
// them:
//
//   open_display()   once, from set_display_mode(13): can mode 13h be
//                    shown? false makes the mode set fail with error 5 and
//                    leaves nothing of the host changed.
//   refresh(view, keyboard)
//                    once per frame, between compose_frame and
//                    read_keyboard_port: show the frame, pace it if the
//                    front-end paces, and deliver pending key events as
//                    set-1 scan codes to the keyboard controller. Returns
//                    false when the host asks the program to end (its
//                    window closed, a termination signal): the machine then
//                    takes the normal end after this complete frame.
//   close_display()  once at the end, if open_display was called, whether it
//                    succeeded or not: give the host display back as found.
//   display_lost()   after the end: whether the run ended because the host's
//                    display went away under it (a compositor or X server
//                    that died). The program's end is then a failure of the
//                    host's, not the program's: start_up returns
//                    lost_display_status instead of 0.
//   failure()        after open_display returned false, or after the end:
//                    why it could not show the mode or what went wrong
//                    while it did, as one line without the program's name,
//                    for the program to print once; empty when nothing is
//                    worth a line (a fallback that is the expected way, as
//                    when there is no desktop to open a window on). A
//                    front-end writes nothing of its own to standard error.
#pragma once

#include <string>

#include <array>
#include <cstdint>

namespace machine {

inline constexpr int frame_width = 320;
inline constexpr int frame_height = 200;
inline constexpr int frame_bytes = frame_width * frame_height;  // 64,000
inline constexpr int dac_entries = 256;

// The exit status of a run whose display went away, as Xlib ends a client
// whose X server is gone.
inline constexpr int lost_display_status = 1;

// One DAC colour entry: 6-bit intensities, 0 to 63.
struct ColourEntry {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const ColourEntry&, const ColourEntry&) = default;
};

using Dac = std::array<ColourEntry, dac_entries>;

// A 6-bit DAC intensity as the 8-bit level a display shows.
constexpr std::uint8_t expand_intensity(std::uint8_t six_bit) {
  return static_cast<std::uint8_t>((six_bit * 255 + 31) / 63);
}

// A colour as a display shows it: 8 bits a component.
struct DisplayColour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  friend bool operator==(const DisplayColour&, const DisplayColour&) = default;
};

// The colour a DAC entry shows, by the rule every display uses.
constexpr DisplayColour display_colour(ColourEntry entry) {
  return DisplayColour{expand_intensity(entry.red), expand_intensity(entry.green),
                       expand_intensity(entry.blue)};
}

// What the adapter shows at a refresh: the 64,000 bytes of frame memory
// (pixel (x, y) at 320 * y + x) and the 256 DAC entries that colour them.
struct FrameView {
  const std::uint8_t* frame_memory;
  const Dac* dac;
};

// The keyboard controller's output buffer as a front-end feeds it.
class KeyboardController {
 public:
  // A byte the keyboard sends (a set-1 make or break code). The port holds
  // the last one until the next arrives, as on an AT-class controller.
  void deliver(std::uint8_t scan_code) { port_60h_ = scan_code; }
  [[nodiscard]] std::uint8_t port_60h() const { return port_60h_; }
  void reset() { port_60h_ = 0; }

 private:
  std::uint8_t port_60h_ = 0;
};

class FrontEnd {
 public:
  FrontEnd() = default;
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;
  virtual ~FrontEnd() = default;

  virtual bool open_display() = 0;
  virtual bool refresh(const FrameView& view, KeyboardController& keyboard) = 0;
  virtual void close_display() = 0;
  [[nodiscard]] virtual bool display_lost() const { return false; }
  [[nodiscard]] virtual std::string failure() const { return {}; }
};

}  // namespace machine
