// The desktop window front-end: the adapter's picture in a window titled
// "kestra1", the window's keyboard as the PC keyboard, paced at the
// adapter's refresh.
//
// The picture is scaled to the largest 4:3 rectangle that fits, crisp at
// every size; the window can be resized, and Alt+Enter or F11 toggles
// fullscreen (those keys stay with the host). Closing the window, SIGTERM
// and SIGHUP take the program's normal end; the terminal's interrupt key
// does nothing while the window is open.
//
// In a window of someone else's (a screen saver's, or the root window) the
// picture fills that window the same way and follows its size, one picture
// on each monitor the root window or a screen saver's window covers (or
// those chosen by name), placed as chosen; the keyboard stays with the
// window's owner, and SIGTERM is the way to end. The window is left to its
// owner, cleared, when the program ends.
//
// The front-end paces, routes keys and hands each frame to its presenter
// (presenter.h): SDL's renderer where the host renders on a GPU, elsewhere
// the window's own framebuffer, scaled on the processor, which is several
// times cheaper than a software-emulated GPU.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "front_ends/window/given_window.h"
#include "front_ends/window/presenter.h"
#include "machine/front_end.h"
#include "machine/refresh_clock.h"
#include "picture/picture_geometry.h"

namespace front_ends::window {

struct WindowSettings {
  WindowTarget target = WindowTarget::own_window;
  unsigned long window_id = 0;  // the window, for WindowTarget::given_window
  bool start_fullscreen = false;
  // As a Windows screen saver runs: a key, a click or a move of the pointer
  // beyond a few pixels ends it, and no key reaches the program.
  bool ends_on_input = false;
  machine::Pace pace = machine::Pace::full;
  // A screen saver's or a wallpaper's: the monitors, by their RandR names,
  // that get the picture (all where empty), and how it fills each.
  std::vector<std::string> outputs;
  picture::Placement placement = picture::Placement::fit;
};

// The names of the X display's monitors now (DISPLAY's, as XRandR lists
// them), for a command line to be checked against before anything is
// shown; none where that cannot be told: no X display, or no monitor
// listed by name.
std::optional<std::vector<std::string>> monitor_names();

class WindowFrontEnd final : public machine::FrontEnd {
 public:
  explicit WindowFrontEnd(const WindowSettings& settings = {});
  // Its own window, paced on `clock` instead of the monotonic clock, and
  // drawn by the presenter `make_presenter` makes, where it is given.
  WindowFrontEnd(machine::HostClock& clock, machine::Pace pace, PresenterMaker make_presenter = {});
  ~WindowFrontEnd() override;

  bool open_display() override;
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override;
  void close_display() override;
  // Whether the run ended because the compositor went away under it.
  [[nodiscard]] bool display_lost() const override;
  [[nodiscard]] std::string failure() const override;

 private:
  // The window open and all that comes with it (SDL, the presenter, the
  // pacing), kept out of this header.
  struct Session;
  std::unique_ptr<Session> session_;
};

}  // namespace front_ends::window
