// Without libwayland-client the compositor cannot be asked, and SDL's
// Wayland driver is not let at it: it might be one without a seat.
#include "front_ends/window/wayland_seat.h"

namespace front_ends::window {

WaylandSeat probe_wayland_seat() {
  return WaylandSeat::no_compositor;
}

int wayland_connection_error(SDL_Window* /*window*/) {
  return 0;
}

bool hold_wayland_idle_off(SDL_Window* /*window*/, bool /*hold*/) {
  return false;
}

}  // namespace front_ends::window
