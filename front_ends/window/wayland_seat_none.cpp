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

}  // namespace front_ends::window
