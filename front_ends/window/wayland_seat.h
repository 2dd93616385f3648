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

// Holds the compositor's idle off while the window's surface is shown, or
// lets it come again (zwp_idle_inhibit_manager_v1, on the window's own
// connection). SDL 2.26 can hold it off but, where the session bus has no
// screen saver to ask (sway), never lets it come again. False for a
// window on any other display, or a compositor without the protocol: SDL's
// own way is then left to do it.
bool hold_wayland_idle_off(SDL_Window* window, bool hold);

}  // namespace front_ends::window
