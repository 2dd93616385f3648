// One way of putting the adapter's picture in a window: SDL's renderer, the
// window's own framebuffer, or someone else's window drawn by either.
//
// The window front-end paces, routes keys and, once per frame, calls its
// presenter, which alone knows how the picture reaches the screen. The
// contract, in the order the front-end keeps it:
//
//   draw(view)    once per refresh, before the wait for the refresh: makes
//                 the frame ready to show, as the largest 4:3 rectangle of
//                 the window's drawable area with black around it. False
//                 when it cannot be drawn now (a framebuffer lost in a
//                 resize); the frame is then not shown and the next
//                 refresh draws again.
//   present()     just after the wait, and only after a draw() that
//                 returned true: shows what was drawn.
//   window_changed(change)
//                 between frames, for each change of the window that the
//                 presenter must follow; it takes effect at the next draw().
//
// A presenter is made for one window once SDL's video is up, and goes
// before the window does. Nothing in it is reached per pixel but the
// frame scaler.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "machine/front_end.h"
#include "picture/picture_geometry.h"
#include "picture/picture_shape.h"

struct SDL_Window;

namespace front_ends::window {

enum class WindowChange {
  size,          // resized, or fullscreen toggled: the drawable area is new
  exposure,      // uncovered: the whole window is to be shown again
  device_reset,  // the renderer's device lost its textures
};

class Presenter {
 public:
  Presenter() = default;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;
  virtual ~Presenter() = default;

  virtual bool draw(const machine::FrameView& view) = 0;
  virtual void present() = 0;
  virtual void window_changed(WindowChange change) = 0;
};

// Makes the presenter for the window the front-end opened; null when the
// window cannot be drawn in, with SDL's reason in SDL_GetError().
using PresenterMaker = std::function<std::unique_ptr<Presenter>(SDL_Window* window)>;

// SDL's renderer: the frame as a texture, enlarged by whole multiples and
// the last step smoothed, or in one nearest-pixel pass where OpenGL is a
// rasteriser on the processor (renderer_presenter.cpp).
std::unique_ptr<Presenter> make_renderer_presenter(SDL_Window* window);

// The parts of a window that each show the picture whole, in the window's
// drawable area of the size given: one per monitor where a window spans
// several.
using PictureRooms = std::function<std::vector<picture::PixelRect>(picture::PixelSize drawable)>;

// The window's own framebuffer, the picture scaled into it on the
// processor, and only the picture's rectangle sent after the first frame
// (framebuffer_presenter.cpp). With `rooms` one picture in each room, else
// one in the whole window; each placed in its room as `placement` says.
std::unique_ptr<Presenter> make_framebuffer_presenter(
    SDL_Window* window, PictureRooms rooms = {},
    picture::Placement placement = picture::Placement::fit);

// A window of someone else's (a screen saver's), drawn by `drawing`: its
// size changes and exposures are asked for, and at the end it is handed
// back to its owner cleared (given_window_presenter.cpp).
std::unique_ptr<Presenter> make_given_window_presenter(SDL_Window* window,
                                                       std::unique_ptr<Presenter> drawing);

}  // namespace front_ends::window
