/*
 * Talks to the Wayland compositor directly about its input seat, about keeping the screen from
 * going idle, and about a failed connection. The seat probe opens and closes a connection of its
 * own, so it can run before SDL's video does; the other two calls borrow the connection of an open
 * SDL window. The idle manager, once looked for, is remembered in one record shared by later
 * calls.
 */
#include "front_ends/window/wayland_seat.h"

#include <SDL_syswm.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "idle-inhibit-unstable-v1-client-protocol.h"

namespace front_ends::window {

namespace {

void note_global(void* data, wl_registry* /*registry*/, std::uint32_t /*name*/,
                 const char* interface, std::uint32_t /*version*/) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    *static_cast<bool*>(data) = true;
  }
}

// libwayland aborts on an event whose listener entry is null, so removals need a handler even with
// nothing to do.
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
  // Proxies must go before their connection does.
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  // A failed round trip proves nothing about seats, so it does not count as no_seat.
  if (!answered) {
    return WaylandSeat::no_compositor;
  }
  return has_seat ? WaylandSeat::seat : WaylandSeat::no_seat;
}

namespace {

// The inhibitor manager of SDL's connection, bound on a queue of our own so
// that binding it dispatches none of SDL's events; and the window's
// inhibitor while one is held.
struct IdleInhibit {
  wl_display* display = nullptr;
  zwp_idle_inhibit_manager_v1* manager = nullptr;
  zwp_idle_inhibitor_v1* inhibitor = nullptr;
  // Set by the search whether or not it finds a manager, so a compositor without one is not asked
  // again on each call.
  bool looked = false;
};
IdleInhibit idle_inhibit;

void on_inhibit_global(void* /*data*/, wl_registry* registry, std::uint32_t name,
                       const char* interface, std::uint32_t /*version*/) {
  if (std::string_view(interface) == zwp_idle_inhibit_manager_v1_interface.name &&
      idle_inhibit.manager == nullptr) {
    // The new proxy inherits the registry's private queue and has to leave it before that queue is
    // destroyed.
    idle_inhibit.manager = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
  }
}
void on_inhibit_global_remove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
const wl_registry_listener inhibit_registry_listener{on_inhibit_global, on_inhibit_global_remove};

}  // namespace

// False means that this is no Wayland window or that the compositor has no inhibitor manager.
// Repeating the same wish is harmless: a second hold finds the inhibitor already there and creates
// none.
bool hold_wayland_idle_off(SDL_Window* window, bool hold) {
  SDL_SysWMinfo info;
  // SDL fills the struct only when the caller's version is set first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND ||
      info.info.wl.display == nullptr || info.info.wl.surface == nullptr) {
    return false;
  }
  // Proxies belong to one connection, so a different display starts the record over.
  if (!idle_inhibit.looked || idle_inhibit.display != info.info.wl.display) {
    idle_inhibit = IdleInhibit{};
    idle_inhibit.looked = true;
    idle_inhibit.display = info.info.wl.display;
    wl_event_queue* queue = wl_display_create_queue(info.info.wl.display);
    // Through the wrapper the registry is on the private queue from its creation; moved there
    // afterwards, its first events could already be waiting on SDL's.
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(info.info.wl.display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    wl_registry_add_listener(registry, &inhibit_registry_listener, nullptr);
    wl_display_roundtrip_queue(info.info.wl.display, queue);
    wl_registry_destroy(registry);
    if (idle_inhibit.manager != nullptr) {
      // Its requests from here on need no answer: back on the default queue.
      wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(idle_inhibit.manager), nullptr);
    }
    // By now the registry is destroyed and the manager moved away, so no proxy is left on the
    // queue.
    wl_event_queue_destroy(queue);
  }
  if (idle_inhibit.manager == nullptr) {
    return false;
  }
  if (hold && idle_inhibit.inhibitor == nullptr) {
    idle_inhibit.inhibitor =
        zwp_idle_inhibit_manager_v1_create_inhibitor(idle_inhibit.manager, info.info.wl.surface);
  } else if (!hold && idle_inhibit.inhibitor != nullptr) {
    zwp_idle_inhibitor_v1_destroy(idle_inhibit.inhibitor);
    idle_inhibit.inhibitor = nullptr;
  }
  // Requests wait in libwayland's buffer until flushed.
  wl_display_flush(info.info.wl.display);
  return true;
}

int wayland_connection_error(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND ||
      info.info.wl.display == nullptr) {
    return 0;
  }
  // Nonzero is an errno value and final: the connection cannot be used after it.
  return wl_display_get_error(info.info.wl.display);
}

}  // namespace front_ends::window
