// Whether a Wayland compositor offers an input seat.
//
// SDL 2.26 sets up the mouse of the first seat it is told about without
// checking that there is one, and a compositor without any (a headless or
// kiosk compositor) makes it crash. So the compositor's registry is asked
// first, on a connection of our own that is closed again at once.
#pragma once

namespace machine::window {

enum class WaylandSeat { no_compositor, no_seat, seat };

// Connects to the compositor that WAYLAND_DISPLAY names (or the default
// one) and lists its globals.
WaylandSeat probe_wayland_seat();

}  // namespace machine::window
