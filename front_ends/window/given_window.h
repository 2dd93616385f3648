// The X window a screen saver draws in: made and owned by someone else.
//
// xscreensaver starts a hack with --root and names the window it is to
// draw in in XSCREENSAVER_WINDOW; without it --root means the screen's
// root window. A preview names its window with --window-id. The window is
// checked before anything is drawn, and while the program draws its owner
// may destroy it at any moment: the errors that then come back for it end
// the run instead of the process. The lookup and the watch are X11's
// (given_window_x11.cpp); without X11 there is no such window
// (given_window_none.cpp).
#pragma once

#include <string>
#include <string_view>

namespace front_ends::window {

// The SDL video driver that draws in such a window: "x11", "windows" (where
// a Windows screen saver's preview names its window), or none.
extern const char* const given_window_video_driver;

// Where the window front-end shows the picture.
enum class WindowTarget {
  own_window,    // a window of its own, titled "kestra1"
  root_window,   // XSCREENSAVER_WINDOW, else the root window
  given_window,  // a window named by its id (on Windows: the window to draw in a child of)
  wallpaper,     // behind every other window, on every monitor
};

// An X window id as a command line or XSCREENSAVER_WINDOW gives it:
// hexadecimal with 0x, or decimal; a whole number from 1 to 2^32 - 1.
bool parse_window_id(std::string_view text, unsigned long* id);

struct GivenWindowLookup {
  unsigned long window = 0;  // 0 when there is none
  std::string failure;       // why, for a one-line message
};

// The window the target means on the X display that DISPLAY names, once
// it is known to exist there.
GivenWindowLookup find_given_window(WindowTarget target, unsigned long given_window);

// Turns the X errors that name the watched window (it was destroyed) into
// window_gone(); every other error goes where it went before.
class GivenWindowWatch {
 public:
  GivenWindowWatch() = default;
  GivenWindowWatch(const GivenWindowWatch&) = delete;
  GivenWindowWatch& operator=(const GivenWindowWatch&) = delete;
  ~GivenWindowWatch() { stop(); }

  void start(unsigned long window);
  void stop();
  [[nodiscard]] static bool window_gone();

 private:
  bool watching_ = false;
};

}  // namespace front_ends::window
