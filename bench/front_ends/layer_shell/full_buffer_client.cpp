// The least a client can do to show a whole output's picture at every
// frame: a layer surface over one output, two shared-memory buffers of the
// output's size filled once, and at each frame callback the other buffer
// attached, all of it damaged, committed. What the compositor reaches with
// it is what it can composite, whatever kestra1 does.
//
// Usage: kestra1-full-buffer-client (until SIGTERM; WAYLAND_DEBUG=client
// logs its commits)
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace {

volatile std::sig_atomic_t ended = 0;

struct Client {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  wl_output* output = nullptr;
  wl_surface* surface = nullptr;
  // Both are null until make_buffers runs at the first configure. After that commit_next attaches
  // them in turn, as next goes 0, 1, 0.
  std::array<wl_buffer*, 2> buffers{};
  int next = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool configured = false;
};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t /*version*/) {
  auto& client = *static_cast<Client*>(data);
  const std::string_view kind = interface;
  if (kind == wl_compositor_interface.name) {
    // Version 4 is the lowest whose surfaces accept wl_surface_damage_buffer, which commit_next
    // sends.
    client.compositor =
        static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (kind == wl_shm_interface.name) {
    client.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (kind == zwlr_layer_shell_v1_interface.name) {
    client.layer_shell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  } else if (kind == wl_output_interface.name && client.output == nullptr) {
    // The first output announced is kept; a second one fails the null test above and is never
    // bound.
    client.output =
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
  }
}
void on_global_remove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
const wl_registry_listener registry_listener{on_global, on_global_remove};

void commit_next(Client& client);

void on_frame(void* data, wl_callback* callback, std::uint32_t /*time*/) {
  // A frame callback fires once, so this one is destroyed and commit_next asks for another, which
  // keeps the frames coming.
  wl_callback_destroy(callback);
  commit_next(*static_cast<Client*>(data));
}
const wl_callback_listener frame_listener{on_frame};

void commit_next(Client& client) {
  wl_surface_attach(client.surface, client.buffers[static_cast<std::size_t>(client.next)], 0, 0);
  client.next = 1 - client.next;
  wl_surface_damage_buffer(client.surface, 0, 0, static_cast<std::int32_t>(client.width),
                           static_cast<std::int32_t>(client.height));
  // The request belongs to the surface's pending state, so it has to precede the commit below.
  // Sent after it, the callback would wait for a commit that nothing else makes.
  wl_callback_add_listener(wl_surface_frame(client.surface), &frame_listener, &client);
  wl_surface_commit(client.surface);
}

bool make_buffers(Client& client) {
  // Four bytes a pixel and no padding between rows: 1920 x 1080 gives a pitch of 7680 and 8294400
  // bytes a buffer.
  const std::size_t pitch = client.width * 4;
  const std::size_t bytes = pitch * client.height;
  for (std::size_t i = 0; i < client.buffers.size(); ++i) {
    const int fd = memfd_create("full-buffer-client", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
      return false;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
      return false;
    }
    // Two greys, so that every frame changes every pixel.
    std::memset(pixels, i == 0 ? 0x40 : 0x80, bytes);
    // The mapping serves only the fill. It is shared, so the bytes stay in the memfd, which the
    // compositor maps for itself.
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(client.shm, fd, static_cast<std::int32_t>(bytes));
    client.buffers[i] = wl_shm_pool_create_buffer(
        pool, 0, static_cast<std::int32_t>(client.width), static_cast<std::int32_t>(client.height),
        static_cast<std::int32_t>(pitch), WL_SHM_FORMAT_XRGB8888);
    // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
    // pool was created, so both can go here.
    wl_shm_pool_destroy(pool);
    close(fd);
  }
  return true;
}

void on_configure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                  std::uint32_t width, std::uint32_t height) {
  auto& client = *static_cast<Client*>(data);
  // Each configure is acknowledged, later ones too, but only the first sets the size and starts
  // the frame loop. Without the test below, a second configure would start a second chain of
  // callbacks.
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  if (client.configured) {
    return;
  }
  client.configured = true;
  client.width = width;
  client.height = height;
  if (!make_buffers(client)) {
    std::perror("kestra1-full-buffer-client");
    ended = 1;
    return;
  }
  commit_next(client);
}
void on_closed(void* /*data*/, zwlr_layer_surface_v1* /*surface*/) {
  ended = 1;
}
const zwlr_layer_surface_v1_listener layer_surface_listener{on_configure, on_closed};

}  // namespace

int main() {
  std::signal(SIGTERM, [](int) { ended = 1; });
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "kestra1-full-buffer-client: no Wayland compositor\n");
    return 1;
  }
  Client client;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &client);
  // When this returns, on_global has seen the globals present at the start, so a null below means
  // the compositor did not offer that one.
  wl_display_roundtrip(display);
  if (client.compositor == nullptr || client.shm == nullptr || client.layer_shell == nullptr ||
      client.output == nullptr) {
    std::fprintf(stderr, "kestra1-full-buffer-client: no layer shell or no output\n");
    return 1;
  }
  client.surface = wl_compositor_create_surface(client.compositor);
  zwlr_layer_surface_v1* layer_surface =
      zwlr_layer_shell_v1_get_layer_surface(client.layer_shell, client.surface, client.output,
                                            ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM, "full-buffer-client");
  zwlr_layer_surface_v1_add_listener(layer_surface, &layer_surface_listener, &client);
  // No size is requested, which the protocol allows only with opposite edges anchored. The
  // compositor then chooses the size and sends it to on_configure.
  zwlr_layer_surface_v1_set_anchor(
      layer_surface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                         ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // With -1 the surface is not moved aside for the exclusive zones of others, such as panels, and
  // reaches the output's edges.
  zwlr_layer_surface_v1_set_exclusive_zone(layer_surface, -1);
  // This commit carries no buffer: it prompts the first configure, and attaching a buffer before
  // that is acknowledged would be a protocol error.
  wl_surface_commit(client.surface);
  while (ended == 0 && wl_display_dispatch(display) >= 0) {
  }
  wl_display_disconnect(display);
  return 0;
}
