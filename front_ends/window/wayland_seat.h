// Whether a Wayland compositor offers an input seat.
//
// SDL 2.26 sets up the mouse of the first seat it is told about without
// checking that there is one, and a compositor without any (a headless or
// kiosk compositor) makes it crash. So the compositor's registry is asked
// first, on a connection of our own that is closed again at once.
//
// And, for a window SDL opened there, whether its connection to the
// compositor has failed: SDL then only asks the program to quit, as it does
// when the user closes the window.
#pragma once

struct SDL_Window;

namespace front_ends::window {

enum class WaylandSeat { no_compositor, no_seat, seat };

// Connects to the compositor that WAYLAND_DISPLAY names (or the default
// one) and lists its globals.
WaylandSeat probe_wayland_seat();

// 0 while the window's Wayland connection holds, or for a window on any
// other display; else the error (an errno value) that broke it.
int wayland_connection_error(SDL_Window* window);

}  // namespace front_ends::window
