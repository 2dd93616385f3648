#include "front_ends/window/wayland_seat.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>

namespace front_ends::window {

namespace {

void note_global(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/,
                 const char* interface, std::uint32_t /*version*/) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    *static_cast<bool*>(data) = true;
  }
}

void ignore_global_removal(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}

constexpr wl_registry_listener registry_listener{note_global, ignore_global_removal};

}  // namespace

WaylandSeat probe_wayland_seat() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    return WaylandSeat::no_compositor;
  }
  bool has_seat = false;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &has_seat);
  // One round trip brings every global the compositor announces.
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) {
    return WaylandSeat::no_compositor;
  }
  return has_seat ? WaylandSeat::seat : WaylandSeat::no_seat;
}

int wayland_connection_error(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND ||
      info.info.wl.display == nullptr) {
    return 0;
  }
  return wl_display_get_error(info.info.wl.display);
}

}  // namespace front_ends::window
