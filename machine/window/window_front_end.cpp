#include "machine/window/window_front_end.h"

#include <SDL.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host_signals.h"
#include "machine/printable.h"
#include "machine/refresh_clock.h"
#include "machine/window/display_server.h"
#include "machine/window/frame_scaler.h"
#include "machine/window/key_routing.h"
#include "machine/window/picture_geometry.h"
#include "machine/window/wayland_seat.h"

namespace machine::window {

namespace {

constexpr const char* window_title = "kestra1";
constexpr PixelSize fallback_desktop{1024, 768};
constexpr int events_per_peep = 32;

// The invisible drivers SDL falls back to when it finds no desktop. They
// count as a display only when the user asked for them by name.
bool is_invisible_driver(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (SDL_tolower(static_cast<unsigned char>(a[i])) !=
        SDL_tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// SDL_VIDEODRIVER's comma-separated names.
std::vector<std::string> driver_list(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (comma != 0) {
      names.emplace_back(list.substr(0, comma));
    }
    if (comma == std::string_view::npos) {
      break;
    }
    list.remove_prefix(comma + 1);
  }
  return names;
}

// Whether SDL_VIDEODRIVER names the driver.
bool user_asked_for_driver(std::string_view driver) {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked == nullptr) {
    return false;
  }
  for (const std::string& name : driver_list(asked)) {
    if (same_name(name, driver)) {
      return true;
    }
  }
  return false;
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// libwayland complains on standard error whenever it is tried without a
// runtime folder, so a desktop that cannot be there is not tried at all.
bool wayland_may_be_reachable() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name != nullptr && name[0] == '/') {
    return true;
  }
  if (runtime == nullptr || runtime[0] == '\0') {
    return false;
  }
  return file_exists(std::string(runtime) + "/" + (name != nullptr ? name : "wayland-0"));
}

// SDL fell back to an invisible driver without a word: each advertised
// desktop's own driver is asked directly, for its reason.
std::string why_no_desktop_driver() {
  std::string why;
  const auto add = [&why](const std::string& reason) { why += (why.empty() ? "" : "; ") + reason; };
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && display[0] != '\0' && SDL_VideoInit("x11") != 0) {
    add(SDL_GetError());
  }
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland != nullptr && wayland[0] != '\0') {
    if (!wayland_may_be_reachable()) {
      add("no Wayland socket in XDG_RUNTIME_DIR");
    } else if (probe_wayland_seat() == WaylandSeat::no_seat) {
      // SDL's own driver would crash there.
      add("the Wayland compositor offers no input seat");
    } else if (SDL_VideoInit("wayland") != 0) {
      add(SDL_GetError());
    }
  }
  return why;
}

// The video drivers SDL is to try, in order. SDL tries X11 first; a
// Wayland desktop is shown natively instead, but only where its compositor
// has a seat, since SDL 2.26 crashes without one. The user's
// SDL_VIDEODRIVER is kept, less a Wayland that would crash. False when
// nothing is left to try.
bool choose_video_drivers() {
  const bool wayland_usable =
      wayland_may_be_reachable() && probe_wayland_seat() == WaylandSeat::seat;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  std::vector<std::string> names;
  if (asked != nullptr) {
    names = driver_list(asked);
  } else {
    if (wayland_usable) {
      names.emplace_back("wayland");
    }
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string_view name = SDL_GetVideoDriver(i);
      if (name != "wayland") {
        names.emplace_back(name);
      }
    }
  }
  std::string drivers;
  for (const std::string& name : names) {
    if (same_name(name, "wayland") && !wayland_usable) {
      continue;
    }
    if (!drivers.empty()) {
      drivers += ',';
    }
    drivers += name;
  }
  if (drivers.empty()) {
    return false;
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  return true;
}

bool libgl_forced_to_software() {
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return software != nullptr && software[0] != '\0' && software[0] != '0';
}

enum class Presentation { none, window_surface, renderer };

// SDL's renderer where there is a GPU behind it; the window's own
// framebuffer where SDL has one and a GPU would only be emulated.
Presentation choose_presentation(SDL_Window* window) {
  if (std::getenv("SDL_RENDER_DRIVER") != nullptr) {
    return Presentation::renderer;  // the user's choice
  }
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (driver == "x11" || driver == "windows") {
    return !libgl_forced_to_software() && display_server_renders_on_gpu(window)
               ? Presentation::renderer
               : Presentation::window_surface;
  }
  if (is_invisible_driver(driver)) {
    return Presentation::window_surface;
  }
  return Presentation::renderer;
}

// Whether the renderer's OpenGL is a rasteriser on the processor (Mesa's
// llvmpipe or softpipe), which is where a Wayland window without a GPU ends
// up: there every pass over the window's pixels costs processor time.
bool renderer_draws_on_processor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) {
    return false;
  }
  const std::string_view name = info.name;
  if (name.substr(0, 6) != "opengl") {
    return false;  // SDL's own software renderer, Direct3D, Metal
  }
  if (libgl_forced_to_software()) {
    return true;
  }
  // The renderer's context is current once it is made.
  constexpr unsigned gl_renderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) {
    return false;
  }
  const unsigned char* renderer_name = get_string(gl_renderer);
  if (renderer_name == nullptr) {
    return false;
  }
  const std::string_view gl_name = reinterpret_cast<const char*>(renderer_name);
  for (const std::string_view rasteriser :
       {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (gl_name.find(rasteriser) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

PixelLayout layout_of(const SDL_PixelFormat& format) {
  return PixelLayout{format.Rshift, format.Gshift, format.Bshift, format.Amask};
}

bool holds_8_bit_channels_in_32_bits(const SDL_PixelFormat& format) {
  return format.BytesPerPixel == 4 && format.Rloss == 0 && format.Gloss == 0 && format.Bloss == 0;
}

}  // namespace

struct WindowFrontEnd::Host {
  Host(const WindowSettings& chosen, HostClock* paced_on)
      : settings(chosen), refresh_clock(paced_on != nullptr ? *paced_on : monotonic) {}

  WindowSettings settings;
  HostSignals signals;
  HostWindowWatch host_window_watch;
  MonotonicClock monotonic;
  RefreshClock refresh_clock;
  bool video_started = false;
  std::string failure;  // why start() gave up, in SDL's words where it has any
  SDL_Window* window = nullptr;
  Presentation presentation = Presentation::none;
  bool geometry_stale = true;
  PixelRect picture;
  FrameScaler scaler;

  // Window framebuffer.
  SDL_Surface* surface = nullptr;
  SDL_Surface* staging = nullptr;  // when the framebuffer is not 8 bits a channel
  PixelLayout layout;
  bool whole_window_changed = true;

  // Renderer.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame_texture = nullptr;  // 320 x 200, one texel a pixel
  SDL_Texture* magnified = nullptr;      // whole multiples of it, crisp
  PixelSize magnified_size;
  // Where the renderer draws on the processor, the frame goes to the window
  // in one nearest-pixel pass, as the window framebuffer gets it: the
  // smoothed last step would cost a render target and a second pass over
  // the window, which there is about half the processor time.
  bool single_pass = false;
  bool picture_fills_output = false;  // no black around it to draw

  bool fullscreen = false;
  PixelRect windowed;  // where the window was before fullscreen, by X11's count
  bool close_requested = false;
  KeyRouter keys;

  [[nodiscard]] bool in_host_window() const { return settings.target != WindowTarget::own_window; }
  bool start();
  bool start_in_host_window();
  bool start_window_surface();
  bool start_renderer();
  void stop();

  bool draw(const FrameView& view);
  bool draw_to_window_surface(const FrameView& view);
  bool draw_with_renderer(const FrameView& view);
  void present();
  void take_events(KeyboardController& keyboard);
  void take_key(const SDL_KeyboardEvent& key, KeyboardController& keyboard);
  void toggle_fullscreen();
  void destroy_textures();
};

bool WindowFrontEnd::Host::start() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A window framebuffer (ours, or the one under SDL's software renderer)
  // is to be the display server's own shared memory. SDL would otherwise
  // put an OpenGL texture behind it, which where there is no GPU means
  // Mesa's software rasteriser: several times the processor time and ten
  // times the memory for the same picture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Windows would otherwise stretch the finished window's bitmap on a
  // scaled desktop, blurring the pixels; aware of the scale, the window is
  // sized and drawn in the screen's own pixels. Other hosts ignore it.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  if (in_host_window()) {
    return start_in_host_window();
  }
  if (!choose_video_drivers()) {
    failure = "the only video driver asked for is Wayland, and the compositor offers no input seat";
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = SDL_GetError();
    return false;
  }
  video_started = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || (is_invisible_driver(driver) && !user_asked_for_driver(driver))) {
    failure = why_no_desktop_driver();
    return false;
  }
  // In window coordinates, which a HiDPI desktop scales to more pixels.
  SDL_Rect desktop{};
  const PixelSize desktop_size =
      SDL_GetDisplayBounds(0, &desktop) == 0 ? PixelSize{desktop.w, desktop.h} : fallback_desktop;
  const PixelSize size = default_window_size(desktop_size);
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.start_fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  window = SDL_CreateWindow(window_title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            size.width, size.height, flags);
  if (window == nullptr) {
    failure = SDL_GetError();
    return false;
  }
  if (settings.start_fullscreen) {
    fullscreen = true;
    windowed = PixelRect{(desktop_size.width - size.width) / 2,
                         (desktop_size.height - size.height) / 2, size.width, size.height};
    cover_screen_without_window_manager(window, fullscreen, windowed);
    SDL_ShowCursor(SDL_DISABLE);
  }
  const Presentation wanted = choose_presentation(window);
  const bool started = wanted == Presentation::renderer
                           ? start_renderer() || start_window_surface()
                           : start_window_surface() || start_renderer();
  if (!started) {
    failure = SDL_GetError();
    return false;
  }
  // Keys are read as positions; no text is composed from them.
  SDL_StopTextInput();
  SDL_ShowWindow(window);
  return true;
}

bool WindowFrontEnd::Host::start_in_host_window() {
  const HostWindowLookup host = find_host_window(settings.target, settings.window_id);
  if (host.window == 0) {
    failure = host.failure;
    return false;
  }
  // The window is an X window. The screen saver it belongs to must stay
  // free to end the saving: SDL would otherwise keep telling the session
  // that the user is active.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = SDL_GetError();
    return false;
  }
  video_started = true;
  host_window_watch.start(host.window);
  // SDL takes an X window id in the place of a pointer.
  const auto id = static_cast<std::uintptr_t>(host.window);
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(id));
  if (window == nullptr) {
    failure = SDL_GetError();
    return false;
  }
  follow_host_window(window);
  // A window of someone else's has the visual its owner chose, which
  // OpenGL may not draw in; its own framebuffer always works.
  const bool started = std::getenv("SDL_RENDER_DRIVER") != nullptr
                           ? start_renderer() || start_window_surface()
                           : start_window_surface() || start_renderer();
  if (!started) {
    failure = SDL_GetError();
  }
  return started;
}

bool WindowFrontEnd::Host::start_window_surface() {
  surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    return false;
  }
  presentation = Presentation::window_surface;
  geometry_stale = true;
  return true;
}

bool WindowFrontEnd::Host::start_renderer() {
  const Uint32 flags = std::getenv("SDL_RENDER_DRIVER") != nullptr
                           ? 0U
                           : static_cast<Uint32>(SDL_RENDERER_ACCELERATED);
  renderer = SDL_CreateRenderer(window, -1, flags);
  if (renderer == nullptr) {
    return false;
  }
  presentation = Presentation::renderer;
  geometry_stale = true;
  single_pass = renderer_draws_on_processor(renderer);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
  return true;
}

void WindowFrontEnd::Host::destroy_textures() {
  if (magnified != nullptr) {
    SDL_DestroyTexture(magnified);
    magnified = nullptr;
  }
  if (frame_texture != nullptr) {
    SDL_DestroyTexture(frame_texture);
    frame_texture = nullptr;
  }
  magnified_size = {};
}

void WindowFrontEnd::Host::stop() {
  destroy_textures();
  if (renderer != nullptr) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  if (staging != nullptr) {
    SDL_FreeSurface(staging);
    staging = nullptr;
  }
  surface = nullptr;  // owned by the window
  if (window != nullptr) {
    if (in_host_window() && !HostWindowWatch::window_gone()) {
      give_host_window_back(window);
    }
    // A window SDL did not make stays; only SDL's record of it goes.
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  host_window_watch.stop();
  if (video_started) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    video_started = false;
  }
  presentation = Presentation::none;
}

bool WindowFrontEnd::Host::draw(const FrameView& view) {
  return presentation == Presentation::renderer ? draw_with_renderer(view)
                                                : draw_to_window_surface(view);
}

bool WindowFrontEnd::Host::draw_to_window_surface(const FrameView& view) {
  if (geometry_stale) {
    // A resized window has a new framebuffer.
    surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
      return false;
    }
    if (staging != nullptr) {
      SDL_FreeSurface(staging);
      staging = nullptr;
    }
    if (!holds_8_bit_channels_in_32_bits(*surface->format)) {
      staging =
          SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_XRGB8888);
      if (staging == nullptr) {
        return false;
      }
    }
    SDL_Surface* target = staging != nullptr ? staging : surface;
    layout = layout_of(*target->format);
    picture = picture_rect({surface->w, surface->h});
    scaler.set_size({picture.width, picture.height});
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    whole_window_changed = true;
    geometry_stale = false;
  }
  if (picture.width == 0) {
    return true;
  }
  SDL_Surface* target = staging != nullptr ? staging : surface;
  scaler.expand_palette(*view.dac, layout);
  if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
    return false;
  }
  auto* pixels = static_cast<std::uint8_t*>(target->pixels) +
                 static_cast<std::ptrdiff_t>(picture.y) * target->pitch +
                 static_cast<std::ptrdiff_t>(picture.x) * 4;
  scaler.draw(view.frame_memory, pixels, target->pitch);
  if (SDL_MUSTLOCK(target)) {
    SDL_UnlockSurface(target);
  }
  if (staging != nullptr) {
    SDL_Rect area{picture.x, picture.y, picture.width, picture.height};
    SDL_Rect to = area;
    SDL_BlitSurface(staging, &area, surface, &to);
  }
  return true;
}

bool WindowFrontEnd::Host::draw_with_renderer(const FrameView& view) {
  if (frame_texture == nullptr) {
    frame_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, frame_width, frame_height);
    if (frame_texture == nullptr) {
      return false;
    }
    SDL_SetTextureScaleMode(frame_texture, SDL_ScaleModeNearest);
    scaler.set_size({frame_width, frame_height});
    layout = PixelLayout{16, 8, 0, 0xFF000000U};
  }
  if (geometry_stale) {
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) {
      return false;
    }
    picture = picture_rect({width, height});
    picture_fills_output = picture.width == width && picture.height == height;
    const PixelSize times = whole_magnification({picture.width, picture.height});
    const PixelSize wanted{frame_width * times.width, frame_height * times.height};
    const bool exact = wanted.width == picture.width && wanted.height == picture.height;
    if (wanted != magnified_size || exact) {
      if (magnified != nullptr) {
        SDL_DestroyTexture(magnified);
        magnified = nullptr;
      }
      magnified_size = {};
      // Only the step from the last whole multiple to the window's size is
      // interpolated; at an exact multiple nothing is.
      if (!exact && !single_pass && SDL_RenderTargetSupported(renderer) == SDL_TRUE) {
        magnified = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      wanted.width, wanted.height);
        if (magnified != nullptr) {
          SDL_SetTextureScaleMode(magnified, SDL_ScaleModeLinear);
          magnified_size = wanted;
        }
      }
    }
    geometry_stale = false;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_texture, nullptr, &pixels, &pitch) != 0) {
    return false;
  }
  scaler.expand_palette(*view.dac, layout);
  scaler.draw(view.frame_memory, static_cast<std::uint8_t*>(pixels), pitch);
  SDL_UnlockTexture(frame_texture);

  SDL_Texture* shown = frame_texture;
  if (magnified != nullptr && SDL_SetRenderTarget(renderer, magnified) == 0) {
    SDL_RenderCopy(renderer, frame_texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    shown = magnified;
  }
  // Where the picture covers every pixel a clear would be one more pass.
  if (!(single_pass && picture_fills_output)) {
    SDL_RenderClear(renderer);
  }
  if (picture.width > 0) {
    const SDL_Rect to{picture.x, picture.y, picture.width, picture.height};
    SDL_RenderCopy(renderer, shown, nullptr, &to);
  }
  return true;
}

void WindowFrontEnd::Host::present() {
  if (presentation == Presentation::renderer) {
    SDL_RenderPresent(renderer);
    return;
  }
  if (whole_window_changed) {
    if (SDL_UpdateWindowSurface(window) == 0) {
      whole_window_changed = false;
    }
    return;
  }
  // The black around the picture is already there.
  const SDL_Rect area{picture.x, picture.y, picture.width, picture.height};
  SDL_UpdateWindowSurfaceRects(window, &area, 1);
}

void WindowFrontEnd::Host::toggle_fullscreen() {
  fullscreen = !fullscreen;
  if (fullscreen) {
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.width, &windowed.height);
  }
  const Uint32 mode = fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0U;
  SDL_SetWindowFullscreen(window, mode);
  cover_screen_without_window_manager(window, fullscreen, windowed);
  SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
  geometry_stale = true;
}

void WindowFrontEnd::Host::take_key(const SDL_KeyboardEvent& key, KeyboardController& keyboard) {
  const KeyRoute route =
      keys.route(key.keysym.scancode, key.state == SDL_PRESSED, key.repeat != 0, key.keysym.mod);
  if (route.toggle_fullscreen) {
    toggle_fullscreen();
  }
  for (int i = 0; i < route.bytes.length; ++i) {
    keyboard.deliver(route.bytes.bytes[static_cast<std::size_t>(i)]);
  }
}

void WindowFrontEnd::Host::take_events(KeyboardController& keyboard) {
  SDL_PumpEvents();
  std::array<SDL_Event, events_per_peep> events;
  for (;;) {
    const int count =
        SDL_PeepEvents(events.data(), events_per_peep, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    if (count <= 0) {
      break;
    }
    for (int i = 0; i < count; ++i) {
      const SDL_Event& event = events[static_cast<std::size_t>(i)];
      switch (event.type) {
        case SDL_QUIT:
          close_requested = true;
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (!in_host_window()) {
            take_key(event.key, keyboard);
          }
          break;
        case SDL_WINDOWEVENT:
          switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              close_requested = true;
              break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
              geometry_stale = true;
              break;
            case SDL_WINDOWEVENT_EXPOSED:
              whole_window_changed = true;
              break;
            default:
              break;
          }
          break;
        case SDL_RENDER_DEVICE_RESET:
          destroy_textures();
          geometry_stale = true;
          break;
        default:
          break;
      }
    }
  }
}

WindowFrontEnd::WindowFrontEnd(const WindowSettings& settings)
    : host_(std::make_unique<Host>(settings, nullptr)) {}

WindowFrontEnd::WindowFrontEnd(HostClock& clock)
    : host_(std::make_unique<Host>(WindowSettings{}, &clock)) {}

WindowFrontEnd::~WindowFrontEnd() {
  close_display();
}

namespace {

// Where a desktop is advertised the user expects a window, so the reason
// none opened is worth one line before the program falls back. Without one
// the fallback is the expected way and says nothing.
void say_why_no_window(const std::string& failure) {
  std::string advertised;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      advertised += (advertised.empty() ? "" : ", ") + std::string(variable) + "=" + value;
    }
  }
  if (advertised.empty()) {
    return;
  }
  const std::string why =
      failure.empty() ? "no video driver of SDL could reach the desktop" : failure;
  std::fprintf(stderr, "kestra1: no window on %s: %s\n", printable(advertised).c_str(),
               printable(why).c_str());
}

}  // namespace

bool WindowFrontEnd::open_display() {
  host_->signals.take_over();
  host_->failure.clear();
  if (!host_->start()) {
    // A window that was named is always worth the line that says why.
    if (host_->in_host_window()) {
      std::fprintf(stderr, "kestra1: %s\n", printable(host_->failure).c_str());
    } else {
      say_why_no_window(host_->failure);
    }
    // Nothing of the host stays changed when the mode cannot be shown.
    host_->stop();
    host_->signals.give_back();
    return false;
  }
  return true;
}

bool WindowFrontEnd::refresh(const FrameView& view, KeyboardController& keyboard) {
  // A frame that cannot be drawn (a framebuffer lost in a resize) is simply
  // not shown; the next refresh tries again.
  const bool drawn = host_->draw(view);
  host_->refresh_clock.wait_for_next_refresh();
  if (drawn) {
    host_->present();
  }
  host_->take_events(keyboard);
  return !host_->close_requested && !HostSignals::end_requested() &&
         !HostWindowWatch::window_gone();
}

void WindowFrontEnd::close_display() {
  host_->stop();
  host_->signals.give_back();
}

}  // namespace machine::window
