// What the window front-end asks the display server itself, beyond SDL.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "picture/picture_geometry.h"

namespace front_ends::window {

// Whether the display server behind the window renders on a GPU: the X
// server where libX11 is (display_server_x11.cpp), Direct3D's adapter on
// Windows (display_server_windows.cpp). Elsewhere the answer is no
// (display_server_none.cpp), which is asked only on an X server.
bool display_server_renders_on_gpu(SDL_Window* window);

// A window someone else made (a screen saver's): SDL asks for no events of
// it, so its size changes and exposures are asked for here; its keys and
// pointer are not, as they are its owner's. Only X11 has such windows.
void follow_given_window(SDL_Window* window);
// Hands it back to its owner at the end, cleared to its background with
// exposures, so that the owner redraws what the picture covered.
void give_given_window_back(SDL_Window* window);

// Whether a window is wholly covered by others, which SDL does not tell:
// on X11 the server's visibility events are asked for the window and come
// as SDL's system events, read by covering_of. Elsewhere (and on a
// compositing X server, which counts no window as covered) a window is
// never known to be covered.
enum class Covering { unchanged, covered, uncovered };
void watch_covering(SDL_Window* window);
Covering covering_of(const SDL_Event& event);

// A monitor as XRandR lists it: its name (xrandr --listmonitors's) and
// where it is, in the root window's coordinates.
struct Monitor {
  std::string name;
  picture::PixelRect area;
  friend bool operator==(const Monitor&, const Monitor&) = default;
};

// A wallpaper on an X display: the monitors XRandR lists (the whole screen,
// unnamed, where it lists none; none elsewhere), and a window kept below
// every other on every workspace, of the desktop's own type, as window and
// compositing managers know it.
std::vector<Monitor> desktop_monitors();
void keep_below_other_windows(SDL_Window* window);
// Makes the window's shape the rooms given, in its own coordinates, so that
// what lies between them is not covered; an empty list, the whole window.
void shape_window_to(SDL_Window* window, const std::vector<picture::PixelRect>& rooms);
// SDL tells of outputs that change, not of monitors (xrandr --setmonitor
// and --delmonitor change no output), nor always of the screen's size: on
// X11 XRandR's screen, output and CRTC changes are asked for the root
// window and come as SDL's system events, read by monitors_changed. The X
// server sends no event at all for a monitor set or deleted, so the
// monitors are also looked at now and then, through the window's own
// connection, by window_monitors (after watch_monitors). Elsewhere nothing
// is told and none are listed.
void watch_monitors(SDL_Window* window);
bool monitors_changed(const SDL_Event& event);
std::vector<Monitor> window_monitors(SDL_Window* window);
// Where a window is on its screen, in the root window's coordinates; empty
// where that cannot be told.
picture::PixelRect window_area_on_screen(SDL_Window* window);

// SDL asks the window manager for fullscreen on X11. Without one (a bare X
// server, a kiosk) nobody would act on it, so there the window is moved
// over the whole screen, or back to `windowed`, by hand. Elsewhere nothing.
void cover_screen_without_window_manager(SDL_Window* window, bool fullscreen,
                                         const picture::PixelRect& windowed);

}  // namespace front_ends::window
