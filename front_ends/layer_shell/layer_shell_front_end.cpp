#include "front_ends/layer_shell/layer_shell_front_end.h"

#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fractional-scale-v1-client-protocol.h"
#include "front_ends/layer_shell/output_canvas.h"
#include "host/host_signals.h"
#include "host/monotonic_clock.h"
#include "machine/refresh_clock.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace front_ends::layer_shell {

namespace {

constexpr const char* surface_namespace = "kestra1";
// Versions asked for: wl_surface's buffer scale (3) and damage in buffer
// pixels (4); wl_output's scale (2), release (3) and name (4); xdg-output's
// name (2), for a compositor whose wl_output has none. Older compositors
// get what they have.
constexpr std::uint32_t compositor_version = 4;
constexpr std::uint32_t output_version = 4;
constexpr std::uint32_t xdg_output_manager_version = 3;
// A buffer side beyond any monitor's, which no sane compositor asks for:
// the buffer's size in bytes stays far from overflowing.
constexpr int largest_buffer_side = 16384;
// Two buffers take turns; a third is there for a compositor that holds
// the last one a little longer.
constexpr int buffers_per_output = 3;
// A compositor that has not answered the first round trips by then is not
// going to (a socket nobody serves, a stopped compositor): the mode set
// fails rather than wait for ever.
constexpr machine::Nanoseconds first_answer_within = 5'000'000'000;
// Later, a sync goes out every probe_every while none is outstanding; one
// left unanswered for lost_after means the compositor is gone though its
// socket is still open (stopped, or hung). An output that is off or
// covered asks for no frames, so silence alone would say nothing.
constexpr machine::Nanoseconds probe_every = 2'000'000'000;
constexpr machine::Nanoseconds lost_after = 10'000'000'000;

std::string wayland_display_name() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && name[0] != '\0' ? name : "wayland-0";
}

// A Wayland object of ours, destroyed once.
template <typename Proxy>
void drop(Proxy*& proxy, void (*destroy)(Proxy*)) {
  if (proxy != nullptr) {
    destroy(proxy);
    proxy = nullptr;
  }
}

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint8_t* pixels = nullptr;
  std::size_t bytes = 0;
  PixelSize size;
  bool busy = false;     // the compositor holds it
  bool cleared = false;  // its black is written
};

void ignore_text(void* /*data*/, wl_output* /*output*/, const char* /*text*/) {}
void ignore_xdg_text(void* /*data*/, zxdg_output_v1* /*output*/, const char* /*text*/) {}
void ignore_xdg_place(void* /*data*/, zxdg_output_v1* /*output*/, std::int32_t /*x*/,
                      std::int32_t /*y*/) {}
void ignore_xdg_done(void* /*data*/, zxdg_output_v1* /*output*/) {}

}  // namespace

struct LayerShellFrontEnd::Connection {
  Connection(Layer chosen, machine::Pace pace, OutputChoice asked)
      : layer(chosen), choice(std::move(asked)), refresh_clock(monotonic, pace) {}

  struct Output {
    std::uint32_t global_name = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg_output = nullptr;  // for its name, where wl_output has none
    std::string name;                      // empty until the compositor says it
    Connection* owner = nullptr;
    int scale = 1;
    int pending_scale = 1;
    // The current mode as the output shows it (turned where the output is
    // turned), and as it is being told.
    PixelSize mode;
    PixelSize pending_mode;
    bool pending_turned = false;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional_scale = nullptr;
    int fractional_120ths = 0;
    bool viewport_set = false;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer_surface = nullptr;
    wl_callback* frame_callback = nullptr;
    bool configured = false;
    PixelSize surface_size;     // as configured, in surface coordinates
    bool frame_wanted = false;  // configured, or the compositor asked for the next
    bool whole_damage = true;   // the next commit shows a new size or scale
    int buffer_scale_set = 1;
    bool buffer_failure_said = false;
    // The number of the shown frame last drawn on it: 0 for none.
    std::uint64_t frame_drawn = 0;
    std::array<Buffer, buffers_per_output> buffers;
    OutputCanvas canvas;
  };

  Layer layer;
  OutputChoice choice;
  // Only the outputs' names are wanted: no surface is made.
  bool listing_only = false;
  host::MonotonicClock monotonic;
  machine::RefreshClock refresh_clock;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  std::uint32_t compositor_bound_version = 0;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractional_scale_manager = nullptr;
  zxdg_output_manager_v1* xdg_output_manager = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  // The frame the emulated adapter shows now, kept: the program goes on to
  // the next one in its own memory meanwhile, and an output that asks for
  // a frame before that one's refresh gets this one.
  std::array<std::uint8_t, machine::frame_bytes> shown_memory{};
  machine::Dac shown_dac{};
  std::uint64_t frame_shown = 0;
  bool lost = false;
  // The first thing that went wrong, for failure(): later ones follow
  // from it.
  std::string failure;
  void say(const std::string& line) {
    if (failure.empty()) {
      failure = line;
    }
  }
  int flush_error = 0;
  // The sync that checks the compositor still answers, and when it went.
  wl_callback* probe = nullptr;
  machine::Nanoseconds probe_sent = 0;
  machine::Nanoseconds last_answer = 0;

  bool start();
  void stop();
  void add_output(std::uint32_t name, std::uint32_t version);
  void remove_output(std::uint32_t name);
  void make_layer_surface(Output& output);
  [[nodiscard]] bool wanted(const Output& output) const;
  void make_surface_if_wanted(Output& output);
  void ask_name(Output& output);
  void take_name(Output& output, const char* name);
  static void drop_layer_surface(Output& output);
  static void drop_output(Output& output);
  bool take_events();
  bool wait_for_events(machine::Nanoseconds deadline);
  void draw_where_wanted();
  bool flush();
  enum class Answer { given, none, failed };
  Answer bounded_roundtrip(machine::Nanoseconds within);
  bool first_answer();
  bool still_answering();
  void draw(Output& output);
  Buffer* free_buffer(Output& output, PixelSize size);
  bool make_buffer(Buffer& buffer, PixelSize size);
  static void drop_buffer(Buffer& buffer);
  void say_lost();

  // The compositor's events.
  static void on_global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version);
  static void on_global_remove(void* data, wl_registry* registry, std::uint32_t name);
  static void on_configure(void* data, zwlr_layer_surface_v1* surface, std::uint32_t serial,
                           std::uint32_t width, std::uint32_t height);
  static void on_closed(void* data, zwlr_layer_surface_v1* surface);
  static void on_frame_done(void* data, wl_callback* callback, std::uint32_t time);
  static void on_sync_done(void* data, wl_callback* callback, std::uint32_t serial);
  static void on_probe_done(void* data, wl_callback* callback, std::uint32_t serial);
  static void on_buffer_release(void* data, wl_buffer* buffer);
  static void on_output_scale(void* data, wl_output* output, std::int32_t factor);
  static void on_output_geometry(void* data, wl_output* output, std::int32_t x, std::int32_t y,
                                 std::int32_t physical_width, std::int32_t physical_height,
                                 std::int32_t subpixel, const char* make, const char* model,
                                 std::int32_t transform);
  static void on_output_mode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width,
                             std::int32_t height, std::int32_t refresh);
  static void on_preferred_scale(void* data, wp_fractional_scale_v1* scale,
                                 std::uint32_t scale_120ths);
  static const wp_fractional_scale_v1_listener fractional_scale_listener;
  static void on_output_done(void* data, wl_output* output);
  static void on_output_name(void* data, wl_output* output, const char* name);
  static void on_xdg_output_name(void* data, zxdg_output_v1* output, const char* name);
  static const zxdg_output_v1_listener xdg_output_listener;
  static const wl_registry_listener registry_listener;
  static const zwlr_layer_surface_v1_listener layer_surface_listener;
  static const wl_callback_listener frame_listener;
  static const wl_callback_listener sync_listener;
  static const wl_callback_listener probe_listener;
  static const wl_buffer_listener buffer_listener;
  static const wl_output_listener output_listener;
};

const wl_registry_listener LayerShellFrontEnd::Connection::registry_listener{on_global,
                                                                             on_global_remove};
const zwlr_layer_surface_v1_listener LayerShellFrontEnd::Connection::layer_surface_listener{
    on_configure, on_closed};
const wl_callback_listener LayerShellFrontEnd::Connection::frame_listener{on_frame_done};
const wl_callback_listener LayerShellFrontEnd::Connection::sync_listener{on_sync_done};
const wl_callback_listener LayerShellFrontEnd::Connection::probe_listener{on_probe_done};
const wl_buffer_listener LayerShellFrontEnd::Connection::buffer_listener{on_buffer_release};
const wl_output_listener LayerShellFrontEnd::Connection::output_listener{
    on_output_geometry, on_output_mode, on_output_done,
    on_output_scale,    on_output_name, ignore_text};
const zxdg_output_v1_listener LayerShellFrontEnd::Connection::xdg_output_listener{
    ignore_xdg_place, ignore_xdg_place, ignore_xdg_done, on_xdg_output_name, ignore_xdg_text};
const wp_fractional_scale_v1_listener LayerShellFrontEnd::Connection::fractional_scale_listener{
    on_preferred_scale};

void LayerShellFrontEnd::Connection::on_global(void* data, wl_registry* registry,
                                               std::uint32_t name, const char* interface,
                                               std::uint32_t version) {
  auto* connection = static_cast<Connection*>(data);
  const std::string_view kind = interface;
  if (kind == wl_compositor_interface.name && connection->compositor == nullptr) {
    connection->compositor_bound_version = std::min(version, compositor_version);
    connection->compositor = static_cast<wl_compositor*>(wl_registry_bind(
        registry, name, &wl_compositor_interface, connection->compositor_bound_version));
  } else if (kind == wl_shm_interface.name && connection->shm == nullptr) {
    connection->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (kind == zwlr_layer_shell_v1_interface.name && connection->layer_shell == nullptr) {
    connection->layer_shell = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  } else if (kind == wp_viewporter_interface.name && connection->viewporter == nullptr) {
    connection->viewporter =
        static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  } else if (kind == wp_fractional_scale_manager_v1_interface.name &&
             connection->fractional_scale_manager == nullptr) {
    connection->fractional_scale_manager = static_cast<wp_fractional_scale_manager_v1*>(
        wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
  } else if (kind == zxdg_output_manager_v1_interface.name &&
             connection->xdg_output_manager == nullptr) {
    connection->xdg_output_manager = static_cast<zxdg_output_manager_v1*>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface,
                         std::min(version, xdg_output_manager_version)));
  } else if (kind == wl_output_interface.name) {
    connection->add_output(name, version);
  }
}

void LayerShellFrontEnd::Connection::on_global_remove(void* data, wl_registry* /*registry*/,
                                                      std::uint32_t name) {
  static_cast<Connection*>(data)->remove_output(name);
}

void LayerShellFrontEnd::Connection::on_configure(void* data, zwlr_layer_surface_v1* surface,
                                                  std::uint32_t serial, std::uint32_t width,
                                                  std::uint32_t height) {
  auto& output = *static_cast<Output*>(data);
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  const PixelSize size{static_cast<int>(std::min<std::uint32_t>(width, largest_buffer_side)),
                       static_cast<int>(std::min<std::uint32_t>(height, largest_buffer_side))};
  if (size != output.surface_size) {
    output.surface_size = size;
    output.whole_damage = true;
  }
  // A configured surface shows nothing until a buffer is committed, and
  // the compositor asks for no frame before that.
  if (!output.configured || output.frame_callback == nullptr) {
    output.frame_wanted = true;
    output.frame_drawn = 0;  // drawn again at its new size
  }
  output.configured = true;
}

void LayerShellFrontEnd::Connection::on_closed(void* data, zwlr_layer_surface_v1* /*surface*/) {
  // The compositor took it away for good (its output is going): nothing
  // is drawn on it again. An output that comes back is a new one.
  drop_layer_surface(*static_cast<Output*>(data));
}

void LayerShellFrontEnd::Connection::on_frame_done(void* data, wl_callback* callback,
                                                   std::uint32_t /*time*/) {
  auto& output = *static_cast<Output*>(data);
  wl_callback_destroy(callback);
  output.frame_callback = nullptr;
  output.frame_wanted = true;
}

void LayerShellFrontEnd::Connection::on_sync_done(void* data, wl_callback* callback,
                                                  std::uint32_t /*serial*/) {
  wl_callback_destroy(callback);
  *static_cast<wl_callback**>(data) = nullptr;
}

void LayerShellFrontEnd::Connection::on_probe_done(void* data, wl_callback* callback,
                                                   std::uint32_t /*serial*/) {
  auto* connection = static_cast<Connection*>(data);
  wl_callback_destroy(callback);
  connection->probe = nullptr;
  connection->last_answer = connection->monotonic.now();
}

void LayerShellFrontEnd::Connection::on_buffer_release(void* data, wl_buffer* /*buffer*/) {
  static_cast<Buffer*>(data)->busy = false;
}

void LayerShellFrontEnd::Connection::on_output_scale(void* data, wl_output* /*output*/,
                                                     std::int32_t factor) {
  static_cast<Output*>(data)->pending_scale = std::clamp(factor, 1, 8);
}

void LayerShellFrontEnd::Connection::on_output_geometry(
    void* data, wl_output* /*output*/, std::int32_t /*x*/, std::int32_t /*y*/,
    std::int32_t /*physical_width*/, std::int32_t /*physical_height*/, std::int32_t /*subpixel*/,
    const char* /*make*/, const char* /*model*/, std::int32_t transform) {
  // A quarter turn either way, mirrored or not: the mode's sides swap.
  static_cast<Output*>(data)->pending_turned = (transform & 1) != 0;
}

void LayerShellFrontEnd::Connection::on_output_mode(void* data, wl_output* /*output*/,
                                                    std::uint32_t flags, std::int32_t width,
                                                    std::int32_t height, std::int32_t /*refresh*/) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
    static_cast<Output*>(data)->pending_mode = {std::clamp(width, 0, largest_buffer_side),
                                                std::clamp(height, 0, largest_buffer_side)};
  }
}

void LayerShellFrontEnd::Connection::on_output_done(void* data, wl_output* /*output*/) {
  auto& output = *static_cast<Output*>(data);
  const PixelSize mode = output.pending_turned
                             ? PixelSize{output.pending_mode.height, output.pending_mode.width}
                             : output.pending_mode;
  if (output.pending_scale != output.scale || mode != output.mode) {
    output.scale = output.pending_scale;
    output.mode = mode;
    output.whole_damage = true;
    output.frame_drawn = 0;  // drawn again in buffers of the new size
  }
}

void LayerShellFrontEnd::Connection::on_output_name(void* data, wl_output* /*output*/,
                                                    const char* name) {
  auto& output = *static_cast<Output*>(data);
  output.owner->take_name(output, name);
}

void LayerShellFrontEnd::Connection::on_xdg_output_name(void* data, zxdg_output_v1* /*output*/,
                                                        const char* name) {
  auto& output = *static_cast<Output*>(data);
  output.owner->take_name(output, name);
}

void LayerShellFrontEnd::Connection::take_name(Output& output, const char* name) {
  // The name never changes while the output lasts: the first one holds.
  if (output.name.empty() && name != nullptr) {
    output.name = name;
    make_surface_if_wanted(output);
  }
}

bool LayerShellFrontEnd::Connection::wanted(const Output& output) const {
  if (listing_only) {
    return false;
  }
  if (choice.names.empty()) {
    return true;
  }
  return !output.name.empty() &&
         std::find(choice.names.begin(), choice.names.end(), output.name) != choice.names.end();
}

// During start-up the layer shell may be announced after the outputs, and
// a name comes after its output: the surface is made once both are known.
void LayerShellFrontEnd::Connection::make_surface_if_wanted(Output& output) {
  if (layer_shell != nullptr && compositor != nullptr && output.surface == nullptr &&
      wanted(output)) {
    make_layer_surface(output);
  }
}

void LayerShellFrontEnd::Connection::ask_name(Output& output) {
  if (output.xdg_output == nullptr && xdg_output_manager != nullptr &&
      wl_output_get_version(output.output) < WL_OUTPUT_NAME_SINCE_VERSION &&
      zxdg_output_manager_v1_get_version(xdg_output_manager) >= ZXDG_OUTPUT_V1_NAME_SINCE_VERSION) {
    output.xdg_output = zxdg_output_manager_v1_get_xdg_output(xdg_output_manager, output.output);
    zxdg_output_v1_add_listener(output.xdg_output, &xdg_output_listener, &output);
  }
}

void LayerShellFrontEnd::Connection::on_preferred_scale(void* data,
                                                        wp_fractional_scale_v1* /*scale*/,
                                                        std::uint32_t scale_120ths) {
  auto& output = *static_cast<Output*>(data);
  // Up to 8 times, as wl_output's whole scales.
  const int scale = static_cast<int>(std::min<std::uint32_t>(scale_120ths, 8 * 120));
  if (scale != output.fractional_120ths) {
    output.fractional_120ths = scale;
    output.whole_damage = true;
    output.frame_drawn = 0;
  }
}

void LayerShellFrontEnd::Connection::add_output(std::uint32_t name, std::uint32_t version) {
  auto output = std::make_unique<Output>();
  output->global_name = name;
  output->output = static_cast<wl_output*>(
      wl_registry_bind(registry, name, &wl_output_interface, std::min(version, output_version)));
  wl_output_add_listener(output->output, &output_listener, output.get());
  output->owner = this;
  ask_name(*output);
  make_surface_if_wanted(*output);
  outputs.push_back(std::move(output));
}

void LayerShellFrontEnd::Connection::remove_output(std::uint32_t name) {
  const auto it = std::find_if(outputs.begin(), outputs.end(),
                               [name](const auto& output) { return output->global_name == name; });
  if (it != outputs.end()) {
    drop_output(**it);
    outputs.erase(it);
  }
}

void LayerShellFrontEnd::Connection::make_layer_surface(Output& output) {
  output.surface = wl_compositor_create_surface(compositor);
  // The wallpaper goes one layer above the background: that layer is
  // where a desktop's own background program puts its picture (swaybg),
  // and within a layer the stacking is the compositor's (sway's is the
  // order the surfaces came in), so the background layer would hide the
  // picture or not depending on who started first. The bottom layer is
  // above every background and below every window, and panels keep to the
  // top layer.
  const auto shell_layer = layer == Layer::overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                   : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
  output.layer_surface = zwlr_layer_shell_v1_get_layer_surface(
      layer_shell, output.surface, output.output, shell_layer, surface_namespace);
  zwlr_layer_surface_v1_add_listener(output.layer_surface, &layer_surface_listener, &output);
  if (viewporter != nullptr) {
    output.viewport = wp_viewporter_get_viewport(viewporter, output.surface);
    output.viewport_set = false;
  }
  if (fractional_scale_manager != nullptr) {
    output.fractional_scale = wp_fractional_scale_manager_v1_get_fractional_scale(
        fractional_scale_manager, output.surface);
    wp_fractional_scale_v1_add_listener(output.fractional_scale, &fractional_scale_listener,
                                        &output);
  }
  // The whole output, whatever panels keep for themselves, and never the
  // keyboard: the keys belong to whoever else is there.
  zwlr_layer_surface_v1_set_anchor(output.layer_surface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(output.layer_surface, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(output.layer_surface, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(output.layer_surface, 0);
  if (layer == Layer::bottom) {
    // Clicks and touches go through the wallpaper to the desktop; the
    // screen saver keeps the whole surface's, so that they do not reach
    // what it covers.
    wl_region* nowhere = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(output.surface, nowhere);
    wl_region_destroy(nowhere);
  }
  // Committed without a buffer: the compositor answers with the size.
  wl_surface_commit(output.surface);
}

void LayerShellFrontEnd::Connection::drop_layer_surface(Output& output) {
  drop(output.frame_callback, wl_callback_destroy);
  drop(output.fractional_scale, wp_fractional_scale_v1_destroy);
  drop(output.viewport, wp_viewport_destroy);
  output.fractional_120ths = 0;
  drop(output.layer_surface, zwlr_layer_surface_v1_destroy);
  drop(output.surface, wl_surface_destroy);
  for (Buffer& buffer : output.buffers) {
    drop_buffer(buffer);
  }
  output.configured = false;
  output.frame_wanted = false;
}

void LayerShellFrontEnd::Connection::drop_output(Output& output) {
  drop_layer_surface(output);
  drop(output.xdg_output, zxdg_output_v1_destroy);
  if (output.output != nullptr) {
    if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
      wl_output_release(output.output);
    } else {
      wl_output_destroy(output.output);
    }
    output.output = nullptr;
  }
}

bool LayerShellFrontEnd::Connection::make_buffer(Buffer& buffer, PixelSize size) {
  const int pitch = size.width * bytes_per_pixel;
  const auto bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(size.height);
  const int fd = memfd_create("kestra1-picture", MFD_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return false;
  }
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    close(fd);
    return false;
  }
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
  buffer.buffer =
      wl_shm_pool_create_buffer(pool, 0, size.width, size.height, pitch, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory; the pool and the descriptor are
  // not needed again.
  wl_shm_pool_destroy(pool);
  close(fd);
  wl_buffer_add_listener(buffer.buffer, &buffer_listener, &buffer);
  buffer.pixels = static_cast<std::uint8_t*>(mapped);
  buffer.bytes = bytes;
  buffer.size = size;
  buffer.busy = false;
  buffer.cleared = false;
  return true;
}

void LayerShellFrontEnd::Connection::drop_buffer(Buffer& buffer) {
  if (buffer.buffer != nullptr) {
    wl_buffer_destroy(buffer.buffer);
  }
  if (buffer.pixels != nullptr) {
    munmap(buffer.pixels, buffer.bytes);
  }
  buffer = Buffer{};
}

Buffer* LayerShellFrontEnd::Connection::free_buffer(Output& output, PixelSize size) {
  Buffer* spare = nullptr;
  for (Buffer& buffer : output.buffers) {
    if (buffer.busy) {
      continue;
    }
    if (buffer.buffer != nullptr && buffer.size == size) {
      return &buffer;
    }
    if (spare == nullptr || spare->buffer != nullptr) {
      spare = &buffer;  // an empty slot before one of another size
    }
  }
  if (spare == nullptr) {
    return nullptr;  // the compositor holds them all: this frame waits
  }
  drop_buffer(*spare);
  if (!make_buffer(*spare, size)) {
    if (!output.buffer_failure_said) {
      say("no memory to share with the compositor for a picture of " + std::to_string(size.width) +
          " x " + std::to_string(size.height) + ": " + std::strerror(errno));
      output.buffer_failure_said = true;
    }
    return nullptr;
  }
  return spare;
}

void LayerShellFrontEnd::Connection::draw(Output& output) {
  const machine::FrameView view{shown_memory.data(), &shown_dac};
  const BufferPlan plan = buffer_plan({output.surface_size, output.scale, output.mode,
                                       output.fractional_120ths, output.viewport != nullptr});
  const PixelSize size = plan.buffer;
  if (size.width <= 0 || size.height <= 0 || size.width > largest_buffer_side ||
      size.height > largest_buffer_side) {
    return;  // nothing to draw on
  }
  Buffer* buffer = free_buffer(output, size);
  if (buffer == nullptr) {
    return;  // the compositor holds them all, or there is no memory: a later frame
  }
  if (output.canvas.size() != size) {
    output.canvas.set_size(size, choice.placement);
  }
  const int pitch = size.width * bytes_per_pixel;
  if (!buffer->cleared) {
    output.canvas.clear(buffer->pixels, pitch);
    buffer->cleared = true;
  }
  output.canvas.draw(view, buffer->pixels, pitch);

  const bool scaled_surface = compositor_bound_version >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
  if (scaled_surface && output.buffer_scale_set != plan.buffer_scale) {
    wl_surface_set_buffer_scale(output.surface, plan.buffer_scale);
    output.buffer_scale_set = plan.buffer_scale;
  }
  if (plan.viewport) {
    // Set again at every new size: the surface keeps the output's size.
    if (output.whole_damage || !output.viewport_set) {
      wp_viewport_set_destination(output.viewport, output.surface_size.width,
                                  output.surface_size.height);
      output.viewport_set = true;
    }
  } else if (output.viewport_set) {
    wp_viewport_set_destination(output.viewport, -1, -1);
    output.viewport_set = false;
  }
  wl_surface_attach(output.surface, buffer->buffer, 0, 0);
  // The black around the picture is the same in every buffer.
  const PixelRect changed =
      output.whole_damage ? PixelRect{0, 0, size.width, size.height} : output.canvas.picture();
  if (compositor_bound_version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(output.surface, changed.x, changed.y, changed.width, changed.height);
  } else if (plan.viewport) {
    wl_surface_damage(output.surface, 0, 0, output.surface_size.width, output.surface_size.height);
  } else {
    // In surface coordinates, rounded outwards.
    const int s = output.buffer_scale_set;
    wl_surface_damage(output.surface, changed.x / s, changed.y / s, (changed.width + s - 1) / s + 1,
                      (changed.height + s - 1) / s + 1);
  }
  output.frame_callback = wl_surface_frame(output.surface);
  wl_callback_add_listener(output.frame_callback, &frame_listener, &output);
  wl_surface_commit(output.surface);
  buffer->busy = true;
  output.frame_wanted = false;
  output.whole_damage = false;
  output.frame_drawn = frame_shown;
}

// Each output that has asked for a frame and not had the one shown now
// gets it: every output at its own rate, up to the program's.
void LayerShellFrontEnd::Connection::draw_where_wanted() {
  if (frame_shown == 0) {
    return;
  }
  for (const auto& output : outputs) {
    if (output->layer_surface != nullptr && output->configured && output->frame_wanted &&
        output->frame_drawn != frame_shown) {
      draw(*output);
    }
  }
}

// The compositor's events as they come until deadline (the next refresh),
// each output drawn as soon as it asks: a frame callback served only at
// the next refresh would often be too late for the compositor's next frame.
bool LayerShellFrontEnd::Connection::wait_for_events(machine::Nanoseconds deadline) {
  for (;;) {
    if (wl_display_dispatch_pending(display) < 0) {
      return false;
    }
    draw_where_wanted();
    if (wl_display_prepare_read(display) != 0) {
      continue;
    }
    if (!flush()) {
      wl_display_cancel_read(display);
      return false;
    }
    const machine::Nanoseconds left = deadline - monotonic.now();
    if (left <= 0 || host::HostSignals::end_requested()) {
      wl_display_cancel_read(display);
      return true;
    }
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000),
                           static_cast<long>(left % 1'000'000'000)};
    const int got = ppoll(&readable, 1, &timeout, nullptr);
    if (got > 0) {
      if (wl_display_read_events(display) < 0) {
        return false;
      }
    } else {
      wl_display_cancel_read(display);
      if (got < 0 && errno != EINTR) {
        return false;
      }
    }
  }
}

// What the compositor has sent, without waiting for more.
bool LayerShellFrontEnd::Connection::take_events() {
  if (wl_display_dispatch_pending(display) < 0) {
    return false;
  }
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) {
      return false;
    }
  }
  if (!flush()) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd readable{wl_display_get_fd(display), POLLIN, 0};
  if (poll(&readable, 1, 0) > 0) {
    if (wl_display_read_events(display) < 0) {
      return false;
    }
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}

// A full socket is not a failure: what is left goes with the next frame's.
bool LayerShellFrontEnd::Connection::flush() {
  if (wl_display_flush(display) >= 0 || errno == EAGAIN) {
    return true;
  }
  // libwayland keeps no error of its own for a peer that has gone.
  flush_error = errno;
  return false;
}

// wl_display_roundtrip, given up after within.
LayerShellFrontEnd::Connection::Answer LayerShellFrontEnd::Connection::bounded_roundtrip(
    machine::Nanoseconds within) {
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &sync_listener, &sync);
  const machine::Nanoseconds deadline = monotonic.now() + within;
  while (sync != nullptr) {
    if (wl_display_dispatch_pending(display) < 0) {
      return Answer::failed;
    }
    if (sync == nullptr) {
      break;
    }
    if (wl_display_prepare_read(display) != 0) {
      continue;  // events came in meanwhile: dispatch them first
    }
    const bool all_sent = wl_display_flush(display) >= 0;
    if (!all_sent && errno != EAGAIN) {
      flush_error = errno;
      wl_display_cancel_read(display);
      return Answer::failed;
    }
    const machine::Nanoseconds left = deadline - monotonic.now();
    // What did not fit in the socket has to go before an answer can come.
    const auto wanted = static_cast<short>(all_sent ? POLLIN : POLLIN | POLLOUT);
    pollfd ready{wl_display_get_fd(display), wanted, 0};
    const int got = left <= 0 ? 0 : poll(&ready, 1, static_cast<int>(left / 1'000'000) + 1);
    if (got < 0 && errno == EINTR) {
      wl_display_cancel_read(display);
      continue;
    }
    if (got <= 0) {
      wl_display_cancel_read(display);
      drop(sync, wl_callback_destroy);
      return got == 0 ? Answer::none : Answer::failed;
    }
    if ((ready.revents & POLLIN) != 0) {
      if (wl_display_read_events(display) < 0) {
        return Answer::failed;
      }
    } else {
      wl_display_cancel_read(display);
      if ((ready.revents & (POLLERR | POLLHUP)) != 0) {
        return Answer::failed;
      }
    }
  }
  last_answer = monotonic.now();
  return Answer::given;
}

// Whether the compositor has answered recently enough; sends the next
// probe when it is time.
bool LayerShellFrontEnd::Connection::still_answering() {
  const machine::Nanoseconds now = monotonic.now();
  if (probe != nullptr) {
    if (now - probe_sent <= lost_after) {
      return true;
    }
    say("the Wayland compositor on WAYLAND_DISPLAY=" + wayland_display_name() +
        " has not answered for " + std::to_string(lost_after / 1'000'000'000) +
        " s: taken as lost");
    return false;
  }
  if (now - last_answer >= probe_every) {
    probe = wl_display_sync(display);
    wl_callback_add_listener(probe, &probe_listener, this);
    probe_sent = now;
  }
  return true;
}

void LayerShellFrontEnd::Connection::say_lost() {
  const int display_error = wl_display_get_error(display);
  const int error = display_error != 0 ? display_error : flush_error;
  std::string why = error != 0 ? std::strerror(error) : "the connection failed";
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t object = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &object);
    why = "protocol error " + std::to_string(code) + " on " +
          (interface != nullptr ? interface->name : "an unknown object");
  }
  say("lost the Wayland compositor on WAYLAND_DISPLAY=" + wayland_display_name() + ": " + why);
}

bool LayerShellFrontEnd::Connection::first_answer() {
  switch (bounded_roundtrip(first_answer_within)) {
    case Answer::given:
      return true;
    case Answer::none:
      say("the Wayland compositor on WAYLAND_DISPLAY=" + wayland_display_name() +
          " did not answer within " + std::to_string(first_answer_within / 1'000'000'000) + " s");
      return false;
    case Answer::failed:
      break;
  }
  say_lost();
  return false;
}

bool LayerShellFrontEnd::Connection::start() {
  const std::string name = wayland_display_name();
  display = wl_display_connect(nullptr);
  if (display == nullptr) {
    say("cannot reach the Wayland compositor on WAYLAND_DISPLAY=" + name + ": " +
        std::strerror(errno));
    return false;
  }
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, this);
  if (!first_answer()) {
    return false;
  }
  if (listing_only) {
    // The names, asked of the outputs now that every global is known.
    for (const auto& output : outputs) {
      ask_name(*output);
    }
    return first_answer();
  }
  const char* what = layer == Layer::overlay ? "a screen saver" : "a wallpaper";
  if (layer_shell == nullptr) {
    say("the Wayland compositor on WAYLAND_DISPLAY=" + name +
        " has no layer shell (zwlr_layer_shell_v1) to draw " + what + " with");
    return false;
  }
  if (compositor == nullptr || shm == nullptr) {
    say("the Wayland compositor on WAYLAND_DISPLAY=" + name +
        " offers no surfaces in shared memory (wl_compositor, wl_shm)");
    return false;
  }
  for (const auto& output : outputs) {
    ask_name(*output);
  }
  // Outputs chosen by name are known by the names that have come by now;
  // each one's surface is made as its name comes.
  if (!choice.names.empty() && !first_answer()) {
    return false;
  }
  const bool none_named = std::none_of(outputs.begin(), outputs.end(),
                                       [](const auto& output) { return !output->name.empty(); });
  if (!choice.names.empty() && !outputs.empty() && none_named) {
    say("the Wayland compositor on WAYLAND_DISPLAY=" + name +
        " does not name its outputs (wl_output version 4, or xdg-output), so --output cannot "
        "choose among them");
    return false;
  }
  for (const auto& output : outputs) {
    make_surface_if_wanted(*output);
  }
  // The compositor's answer to the surfaces (their sizes, or a refusal)
  // before the first frame.
  return first_answer();
}

void LayerShellFrontEnd::Connection::stop() {
  for (const auto& output : outputs) {
    drop_output(*output);
  }
  outputs.clear();
  drop(probe, wl_callback_destroy);
  drop(layer_shell, zwlr_layer_shell_v1_destroy);
  drop(fractional_scale_manager, wp_fractional_scale_manager_v1_destroy);
  drop(xdg_output_manager, zxdg_output_manager_v1_destroy);
  drop(viewporter, wp_viewporter_destroy);
  drop(shm, wl_shm_destroy);
  drop(compositor, wl_compositor_destroy);
  drop(registry, wl_registry_destroy);
  if (display != nullptr) {
    // The surfaces go with the connection; a compositor still there
    // takes them off at once.
    wl_display_flush(display);
    wl_display_disconnect(display);
    display = nullptr;
  }
}

bool compositor_has_plasma_shell() {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    return false;
  }
  struct Probe {
    bool found = false;
    bool answered = false;
  } probe;
  static const wl_registry_listener registry_listener{
      [](void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
         std::uint32_t /*version*/) {
        if (std::string_view(interface) == "org_kde_plasma_shell") {
          static_cast<Probe*>(data)->found = true;
        }
      },
      [](void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}};
  static const wl_callback_listener done_listener{
      [](void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
        static_cast<Probe*>(data)->answered = true;
      }};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, &probe);
  wl_callback* done = wl_display_sync(display);
  wl_callback_add_listener(done, &done_listener, &probe);
  // A compositor that does not answer is not asked again here: the front-end
  // that follows says what it makes of it.
  host::MonotonicClock clock;
  const machine::Nanoseconds deadline = clock.now() + 2'000'000'000;
  bool failed = false;
  while (!probe.answered && !failed) {
    if (wl_display_prepare_read(display) != 0) {
      failed = wl_display_dispatch_pending(display) < 0;
      continue;
    }
    wl_display_flush(display);
    const machine::Nanoseconds left = deadline - clock.now();
    pollfd readable{wl_display_get_fd(display), POLLIN, 0};
    if (left <= 0 || poll(&readable, 1, static_cast<int>(left / 1'000'000) + 1) <= 0) {
      wl_display_cancel_read(display);
      failed = left <= 0;
      continue;
    }
    failed = wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0;
  }
  wl_callback_destroy(done);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return probe.answered && probe.found;
}

LayerShellFrontEnd::LayerShellFrontEnd(Layer layer, machine::Pace pace, OutputChoice choice)
    : connection_(std::make_unique<Connection>(layer, pace, std::move(choice))) {}

std::optional<std::vector<std::string>> output_names() {
  LayerShellFrontEnd::Connection connection(Layer::overlay, machine::Pace::full, {});
  connection.listing_only = true;
  const bool answered = connection.start();
  std::vector<std::string> names;
  bool all_named = true;
  for (const auto& output : connection.outputs) {
    all_named = all_named && !output->name.empty();
    names.push_back(output->name);
  }
  connection.stop();
  if (!answered || !all_named) {
    return std::nullopt;
  }
  return names;
}

LayerShellFrontEnd::~LayerShellFrontEnd() {
  close_display();
}

bool LayerShellFrontEnd::open_display() {
  connection_->lost = false;
  connection_->failure.clear();
  host::HostSignals::take_over(this);
  if (!connection_->start()) {
    connection_->stop();
    host::HostSignals::give_back(this);
    return false;
  }
  return true;
}

bool LayerShellFrontEnd::refresh(const machine::FrameView& view,
                                 machine::KeyboardController& /*keyboard*/) {
  Connection& connection = *connection_;
  // Until this frame's refresh the one before it is shown, and drawn for
  // any output that asks; from the refresh on, this one.
  const machine::Nanoseconds shown_at = connection.refresh_clock.next_refresh();
  bool connected = connection.wait_for_events(shown_at);
  std::copy_n(view.frame_memory, machine::frame_bytes, connection.shown_memory.begin());
  connection.shown_dac = *view.dac;
  ++connection.frame_shown;
  connected = connected && connection.take_events();
  if (connected) {
    connection.draw_where_wanted();
  }
  connected = connected && connection.flush();
  if (!connected) {
    connection.say_lost();
    connection.lost = true;
  } else if (!connection.still_answering()) {
    connected = false;
    connection.lost = true;
  }
  return connected && !host::HostSignals::end_requested();
}

void LayerShellFrontEnd::close_display() {
  connection_->stop();
  host::HostSignals::give_back(this);
}

bool LayerShellFrontEnd::display_lost() const {
  return connection_->lost;
}

std::string LayerShellFrontEnd::failure() const {
  return connection_->failure;
}

}  // namespace front_ends::layer_shell
