#include "front_ends/layer_shell/layer_shell_front_end.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front_ends/layer_shell/output_canvas.h"
#include "host/host_signals.h"
#include "host/monotonic_clock.h"
#include "machine/refresh_clock.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace front_ends::layer_shell {

namespace {

constexpr const char* surface_namespace = "kestra1";
// Versions asked for: wl_surface's buffer scale (3) and damage in buffer
// pixels (4); wl_output's scale (2) and release (3). Older compositors get
// what they have.
constexpr std::uint32_t compositor_version = 4;
constexpr std::uint32_t output_version = 3;
// A buffer side beyond any monitor's, which no sane compositor asks for:
// the buffer's size in bytes stays far from overflowing.
constexpr int largest_buffer_side = 16384;
// Two buffers take turns; a third is there for a compositor that holds
// the last one a little longer.
constexpr int buffers_per_output = 3;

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

void ignore_geometry(void* /*data*/, wl_output* /*output*/, std::int32_t /*x*/, std::int32_t /*y*/,
                     std::int32_t /*physical_width*/, std::int32_t /*physical_height*/,
                     std::int32_t /*subpixel*/, const char* /*make*/, const char* /*model*/,
                     std::int32_t /*transform*/) {}
void ignore_mode(void* /*data*/, wl_output* /*output*/, std::uint32_t /*flags*/,
                 std::int32_t /*width*/, std::int32_t /*height*/, std::int32_t /*refresh*/) {}
void ignore_text(void* /*data*/, wl_output* /*output*/, const char* /*text*/) {}

}  // namespace

struct LayerShellFrontEnd::Connection {
  explicit Connection(Layer chosen) : layer(chosen), refresh_clock(monotonic) {}

  struct Output {
    std::uint32_t global_name = 0;
    wl_output* output = nullptr;
    int scale = 1;
    int pending_scale = 1;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer_surface = nullptr;
    wl_callback* frame_callback = nullptr;
    bool configured = false;
    PixelSize surface_size;     // as configured, in surface coordinates
    bool frame_wanted = false;  // configured, or the compositor asked for the next
    bool whole_damage = true;   // the next commit shows a new size or scale
    int buffer_scale_set = 1;
    bool buffer_failure_said = false;
    std::array<Buffer, buffers_per_output> buffers;
    OutputCanvas canvas;
  };

  Layer layer;
  host::MonotonicClock monotonic;
  machine::RefreshClock refresh_clock;
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  std::uint32_t compositor_bound_version = 0;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* layer_shell = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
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

  bool start();
  void stop();
  void add_output(std::uint32_t name, std::uint32_t version);
  void remove_output(std::uint32_t name);
  void make_layer_surface(Output& output);
  static void drop_layer_surface(Output& output);
  static void drop_output(Output& output);
  bool take_events();
  bool flush();
  void draw(Output& output, const machine::FrameView& view);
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
  static void on_buffer_release(void* data, wl_buffer* buffer);
  static void on_output_scale(void* data, wl_output* output, std::int32_t factor);
  static void on_output_done(void* data, wl_output* output);
  static const wl_registry_listener registry_listener;
  static const zwlr_layer_surface_v1_listener layer_surface_listener;
  static const wl_callback_listener frame_listener;
  static const wl_buffer_listener buffer_listener;
  static const wl_output_listener output_listener;
};

const wl_registry_listener LayerShellFrontEnd::Connection::registry_listener{on_global,
                                                                             on_global_remove};
const zwlr_layer_surface_v1_listener LayerShellFrontEnd::Connection::layer_surface_listener{
    on_configure, on_closed};
const wl_callback_listener LayerShellFrontEnd::Connection::frame_listener{on_frame_done};
const wl_buffer_listener LayerShellFrontEnd::Connection::buffer_listener{on_buffer_release};
const wl_output_listener LayerShellFrontEnd::Connection::output_listener{
    ignore_geometry, ignore_mode, on_output_done, on_output_scale, ignore_text, ignore_text};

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

void LayerShellFrontEnd::Connection::on_buffer_release(void* data, wl_buffer* /*buffer*/) {
  static_cast<Buffer*>(data)->busy = false;
}

void LayerShellFrontEnd::Connection::on_output_scale(void* data, wl_output* /*output*/,
                                                     std::int32_t factor) {
  static_cast<Output*>(data)->pending_scale = std::clamp(factor, 1, 8);
}

void LayerShellFrontEnd::Connection::on_output_done(void* data, wl_output* /*output*/) {
  auto& output = *static_cast<Output*>(data);
  if (output.pending_scale != output.scale) {
    output.scale = output.pending_scale;
    output.whole_damage = true;
  }
}

void LayerShellFrontEnd::Connection::add_output(std::uint32_t name, std::uint32_t version) {
  auto output = std::make_unique<Output>();
  output->global_name = name;
  output->output = static_cast<wl_output*>(
      wl_registry_bind(registry, name, &wl_output_interface, std::min(version, output_version)));
  wl_output_add_listener(output->output, &output_listener, output.get());
  // During start-up the layer shell may be announced after the outputs;
  // their surfaces are made once every global is known.
  if (layer_shell != nullptr && compositor != nullptr) {
    make_layer_surface(*output);
  }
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
  const auto shell_layer = layer == Layer::overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                   : ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
  output.layer_surface = zwlr_layer_shell_v1_get_layer_surface(
      layer_shell, output.surface, output.output, shell_layer, surface_namespace);
  zwlr_layer_surface_v1_add_listener(output.layer_surface, &layer_surface_listener, &output);
  // The whole output, whatever panels keep for themselves, and never the
  // keyboard: the keys belong to whoever else is there.
  zwlr_layer_surface_v1_set_anchor(output.layer_surface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(output.layer_surface, 0, 0);
  zwlr_layer_surface_v1_set_exclusive_zone(output.layer_surface, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(output.layer_surface, 0);
  // Committed without a buffer: the compositor answers with the size.
  wl_surface_commit(output.surface);
}

void LayerShellFrontEnd::Connection::drop_layer_surface(Output& output) {
  drop(output.frame_callback, wl_callback_destroy);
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

void LayerShellFrontEnd::Connection::draw(Output& output, const machine::FrameView& view) {
  const PixelSize size{output.surface_size.width * output.scale,
                       output.surface_size.height * output.scale};
  if (size.width <= 0 || size.height <= 0 || size.width > largest_buffer_side ||
      size.height > largest_buffer_side) {
    return;  // nothing to draw on
  }
  Buffer* buffer = free_buffer(output, size);
  if (buffer == nullptr) {
    return;  // the compositor holds them all, or there is no memory: a later frame
  }
  if (output.canvas.size() != size) {
    output.canvas.set_size(size);
  }
  const int pitch = size.width * bytes_per_pixel;
  if (!buffer->cleared) {
    output.canvas.clear(buffer->pixels, pitch);
    buffer->cleared = true;
  }
  output.canvas.draw(view, buffer->pixels, pitch);

  const bool scaled_surface = compositor_bound_version >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION;
  if (scaled_surface && output.buffer_scale_set != output.scale) {
    wl_surface_set_buffer_scale(output.surface, output.scale);
    output.buffer_scale_set = output.scale;
  }
  wl_surface_attach(output.surface, buffer->buffer, 0, 0);
  // The black around the picture is the same in every buffer.
  const PixelRect changed =
      output.whole_damage ? PixelRect{0, 0, size.width, size.height} : output.canvas.picture();
  if (compositor_bound_version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    wl_surface_damage_buffer(output.surface, changed.x, changed.y, changed.width, changed.height);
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
  if (wl_display_roundtrip(display) < 0) {
    say_lost();
    return false;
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
    if (output->surface == nullptr) {
      make_layer_surface(*output);
    }
  }
  // The compositor's answer to the surfaces (their sizes, or a refusal)
  // before the first frame.
  if (wl_display_roundtrip(display) < 0) {
    say_lost();
    return false;
  }
  return true;
}

void LayerShellFrontEnd::Connection::stop() {
  for (const auto& output : outputs) {
    drop_output(*output);
  }
  outputs.clear();
  drop(layer_shell, zwlr_layer_shell_v1_destroy);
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
  bool found = false;
  static const wl_registry_listener listener{
      [](void* data, wl_registry* /*registry*/, std::uint32_t /*name*/, const char* interface,
         std::uint32_t /*version*/) {
        if (std::string_view(interface) == "org_kde_plasma_shell") {
          *static_cast<bool*>(data) = true;
        }
      },
      [](void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &listener, &found);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return answered && found;
}

LayerShellFrontEnd::LayerShellFrontEnd(Layer layer)
    : connection_(std::make_unique<Connection>(layer)) {}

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
  connection.refresh_clock.wait_for_next_refresh();
  bool connected = connection.take_events();
  for (const auto& output : connection.outputs) {
    if (connected && output->layer_surface != nullptr && output->configured &&
        output->frame_wanted) {
      connection.draw(*output, view);
    }
  }
  connected = connected && connection.flush();
  if (!connected) {
    connection.say_lost();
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
