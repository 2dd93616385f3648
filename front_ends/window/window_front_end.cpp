#include "front_ends/window/window_front_end.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "front_ends/window/display_server.h"
#include "front_ends/window/key_routing.h"
#include "front_ends/window/video_driver.h"
#include "front_ends/window/wayland_seat.h"
#include "host/host_signals.h"
#include "host/monotonic_clock.h"
#include "machine/refresh_clock.h"
#include "picture/icon_picture.h"
#include "picture/picture_geometry.h"

namespace front_ends::window {

namespace {

// How to end it, where a user looks first.
constexpr const char* window_title = "kestra1 - hold Esc to end";
constexpr picture::PixelSize fallback_desktop{1024, 768};
constexpr int events_per_peep = 32;

// The window's own drawing path first, the other where it cannot be had.
std::unique_ptr<Presenter> make_presenter(SDL_Window* window, PresenterKind preferred) {
  std::unique_ptr<Presenter> presenter = preferred == PresenterKind::renderer
                                             ? make_renderer_presenter(window)
                                             : make_framebuffer_presenter(window);
  if (presenter == nullptr) {
    presenter = preferred == PresenterKind::renderer ? make_framebuffer_presenter(window)
                                                     : make_renderer_presenter(window);
  }
  return presenter;
}

bool render_driver_asked() {
  return std::getenv("SDL_RENDER_DRIVER") != nullptr;
}

}  // namespace

struct WindowFrontEnd::Session {
  Session(const WindowSettings& chosen, machine::HostClock* paced_on, PresenterMaker maker)
      : settings(chosen),
        refresh_clock(paced_on != nullptr ? *paced_on : monotonic, chosen.pace),
        make_presenter(std::move(maker)) {}

  WindowSettings settings;
  GivenWindowWatch given_window_watch;
  host::MonotonicClock monotonic;
  machine::RefreshClock refresh_clock;
  PresenterMaker make_presenter;  // empty: the host's best
  bool video_started = false;
  std::string failure;  // why start() gave up, in SDL's words where it has any
  SDL_Window* window = nullptr;
  std::unique_ptr<Presenter> presenter;

  bool fullscreen = false;
  // What keeps the window out of sight: nothing is drawn meanwhile.
  bool hidden = false;
  bool minimized = false;
  bool covered = false;
  picture::PixelRect windowed;  // where the window was before fullscreen, by X11's count
  bool close_requested = false;
  bool display_lost = false;
  std::string said;              // what failure() tells the user, one line
  SDL_Point pointer_at_start{};  // where the pointer was, for ends_on_input
  KeyRouter keys;

  // A window of someone else's: xscreensaver's, or the root window.
  [[nodiscard]] bool in_given_window() const {
    return settings.target == WindowTarget::root_window ||
           settings.target == WindowTarget::given_window;
  }
  // The keyboard is the program's only in a window of its own.
  [[nodiscard]] bool reads_keys() const { return settings.target == WindowTarget::own_window; }
  bool start();
  bool start_in_given_window();
  bool start_wallpaper();
  void follow_monitors();
  void look_at_monitors();
  // The wallpaper's or the root window's monitors as last laid out, and the
  // frames until they are looked at again.
  std::vector<Monitor> monitors_laid_out;
  int frames_until_monitor_look = 0;
  // None of the monitors asked for is there: the wallpaper is out of sight
  // until one comes.
  bool no_chosen_monitor = false;
  [[nodiscard]] std::vector<Monitor> chosen(std::vector<Monitor> monitors) const;
  void shape_to_chosen(const std::vector<Monitor>& monitors) const;
  [[nodiscard]] bool follows_monitors() const {
    return settings.target == WindowTarget::wallpaper ||
           settings.target == WindowTarget::root_window;
  }
  bool start_presenter(PresenterKind preferred);
  std::unique_ptr<Presenter> given_window_drawing(PresenterKind preferred);
  void stop();

  void take_events(machine::KeyboardController& keyboard);
  void take_key(const SDL_KeyboardEvent& key, machine::KeyboardController& keyboard);
  void toggle_fullscreen();
  void note_lost_display();
  [[nodiscard]] bool pointer_moved_away() const;
  void hold_screen_saver_off_while_fullscreen() const;
  void follow_fullscreen();
  [[nodiscard]] bool in_sight() const { return !hidden && !minimized && !covered; }
  void follow_sight(bool hide, bool minimize, bool cover);

  // The frames shown since the mode was set: the window takes the icon's
  // frame as its icon when it comes.
  long frames_shown = 0;
  void show_icon(const machine::FrameView& view) const;
};

// The picture the icon theme's files have, made the same way: on X11 the
// window's _NET_WM_ICON, which task bars and window switchers show (a
// Wayland compositor finds the icon by the window's app id instead).
void WindowFrontEnd::Session::show_icon(const machine::FrameView& view) const {
  constexpr int icon_size = 64;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(machine::frame_bytes) * 3);
  for (int i = 0; i < machine::frame_bytes; ++i) {
    const machine::DisplayColour colour =
        machine::display_colour((*view.dac)[view.frame_memory[i]]);
    rgb[static_cast<std::size_t>(i) * 3] = colour.red;
    rgb[static_cast<std::size_t>(i) * 3 + 1] = colour.green;
    rgb[static_cast<std::size_t>(i) * 3 + 2] = colour.blue;
  }
  std::vector<std::uint8_t> icon = picture::centred_square_icon(rgb.data(), machine::frame_width,
                                                                machine::frame_height, icon_size);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), icon_size, icon_size, 24,
                                                            icon_size * 3, SDL_PIXELFORMAT_RGB24);
  if (surface != nullptr) {
    SDL_SetWindowIcon(window, surface);  // copied: the surface may go
    SDL_FreeSurface(surface);
  }
}

// SDL asks the program to quit when its Wayland connection breaks, as
// when the user closes the window; a compositor gone is a failure. (A lost
// X server ends the process in Xlib, with its one line.)
void WindowFrontEnd::Session::note_lost_display() {
  const int error = wayland_connection_error(window);
  if (error == 0 || display_lost) {
    return;
  }
  display_lost = true;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  said = "lost the Wayland display " + std::string(name != nullptr ? name : "wayland-0") + ": " +
         std::strerror(error);
}

// As Windows' own screen savers: a pointer that only trembles (a desk
// knocked, a mouse's noise) does not end it, a move does.
bool WindowFrontEnd::Session::pointer_moved_away() const {
  constexpr int trembling_pixels = 4;
  SDL_Point now{};
  SDL_GetGlobalMouseState(&now.x, &now.y);
  return std::abs(now.x - pointer_at_start.x) > trembling_pixels ||
         std::abs(now.y - pointer_at_start.y) > trembling_pixels;
}

// Video players hold the desktop's screen saver off while they are
// fullscreen and let it come otherwise; a screen saver or a wallpaper never
// holds it off, as the saver must stay free to start and to end.
void WindowFrontEnd::Session::hold_screen_saver_off_while_fullscreen() const {
  const bool hold = fullscreen && reads_keys() && !settings.ends_on_input;
  if (window != nullptr && hold_wayland_idle_off(window, hold)) {
    return;
  }
  if (hold) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

// Fullscreen that came from elsewhere (the compositor's or the window
// manager's own key, swaymsg fullscreen): SDL's window says so, and the
// screen saver is held off or let come as for F11.
void WindowFrontEnd::Session::follow_fullscreen() {
  if (window == nullptr || in_given_window()) {
    return;
  }
  const bool now = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  if (now != fullscreen) {
    fullscreen = now;
    hold_screen_saver_off_while_fullscreen();
  }
}

// Back in sight, the whole window is shown again at the next frame.
void WindowFrontEnd::Session::follow_sight(bool hide, bool minimize, bool cover) {
  const bool was_in_sight = in_sight();
  hidden = hide;
  minimized = minimize;
  covered = cover;
  if (!was_in_sight && in_sight()) {
    presenter->window_changed(WindowChange::exposure);
  }
}

bool WindowFrontEnd::Session::start() {
  frames_shown = 0;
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
  // SDL would hold the desktop's screen saver off for as long as a window
  // is open; hold_screen_saver_off_while_fullscreen decides instead.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (in_given_window()) {
    return start_in_given_window();
  }
  if (settings.target == WindowTarget::wallpaper) {
    return start_wallpaper();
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
  const picture::PixelSize desktop_size = SDL_GetDisplayBounds(0, &desktop) == 0
                                              ? picture::PixelSize{desktop.w, desktop.h}
                                              : fallback_desktop;
  const picture::PixelSize size = default_window_size(desktop_size);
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
    windowed = picture::PixelRect{(desktop_size.width - size.width) / 2,
                                  (desktop_size.height - size.height) / 2, size.width, size.height};
    cover_screen_without_window_manager(window, fullscreen, windowed);
    SDL_ShowCursor(SDL_DISABLE);
  }
  SDL_Window* shown = window;
  const PresenterKind preferred = preferred_presenter({
      .render_driver_asked = render_driver_asked(),
      .video_driver = driver,
      .gl_forced_to_software = gl_forced_to_software(),
      .display_server_renders_on_gpu = [shown] { return display_server_renders_on_gpu(shown); },
  });
  if (!start_presenter(preferred)) {
    return false;
  }
  // Keys are read as positions; no text is composed from them.
  SDL_StopTextInput();
  SDL_ShowWindow(window);
  SDL_GetGlobalMouseState(&pointer_at_start.x, &pointer_at_start.y);
  return true;
}

bool WindowFrontEnd::Session::start_in_given_window() {
  const GivenWindowLookup given = find_given_window(settings.target, settings.window_id);
  if (given.window == 0) {
    failure = given.failure;
    return false;
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, given_window_video_driver, SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = SDL_GetError();
    return false;
  }
  video_started = true;
  given_window_watch.start(given.window);
  // SDL takes an X window id in the place of a pointer.
  const auto id = static_cast<std::uintptr_t>(given.window);
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(id));
  if (window == nullptr) {
    failure = SDL_GetError();
    return false;
  }
  // A window of someone else's has the visual its owner chose, which
  // OpenGL may not draw in; its own framebuffer always works.
  if (!start_presenter(render_driver_asked() ? PresenterKind::renderer
                                             : PresenterKind::window_framebuffer)) {
    return false;
  }
  if (settings.target == WindowTarget::root_window) {
    watch_monitors(window);
    monitors_laid_out = window_monitors(window);
  }
  return true;
}

namespace {

// Where the monitors are, as one rectangle around them all.
picture::PixelRect around(const std::vector<Monitor>& monitors) {
  picture::PixelRect bounds = monitors.front().area;
  for (const Monitor& listed : monitors) {
    const picture::PixelRect& monitor = listed.area;
    const int right = std::max(bounds.x + bounds.width, monitor.x + monitor.width);
    const int bottom = std::max(bounds.y + bounds.height, monitor.y + monitor.height);
    bounds.x = std::min(bounds.x, monitor.x);
    bounds.y = std::min(bounds.y, monitor.y);
    bounds.width = right - bounds.x;
    bounds.height = bottom - bounds.y;
  }
  return bounds;
}

// Each monitor's area, from the corner of the window at `window`, within
// it.
std::vector<picture::PixelRect> rooms_in(const std::vector<Monitor>& monitors,
                                         const picture::PixelRect& window) {
  std::vector<picture::PixelRect> rooms;
  for (const Monitor& monitor : monitors) {
    const int left = std::max(monitor.area.x, window.x);
    const int top = std::max(monitor.area.y, window.y);
    const int right = std::min(monitor.area.x + monitor.area.width, window.x + window.width);
    const int bottom = std::min(monitor.area.y + monitor.area.height, window.y + window.height);
    if (right > left && bottom > top) {
      rooms.push_back({left - window.x, top - window.y, right - left, bottom - top});
    }
  }
  return rooms;
}

}  // namespace

// The monitors --output names, or all.
std::vector<Monitor> WindowFrontEnd::Session::chosen(std::vector<Monitor> monitors) const {
  const std::vector<std::string>& names = settings.outputs;
  if (!names.empty()) {
    std::erase_if(monitors, [&names](const Monitor& monitor) {
      return std::find(names.begin(), names.end(), monitor.name) == names.end();
    });
  }
  return monitors;
}

// Monitors chosen by name need not lie side by side: the window is shaped
// to them, and those between keep their own background.
void WindowFrontEnd::Session::shape_to_chosen(const std::vector<Monitor>& monitors) const {
  if (!settings.outputs.empty()) {
    shape_window_to(window, rooms_in(monitors, around(monitors)));
  }
}

// On an X display: a window as large as all the monitors chosen, of the
// type a desktop's own background window has, which window managers keep
// below every other and compositing managers show (the root window they
// hide). The picture goes on each monitor, placed as chosen. Where none of
// the monitors asked for is there yet, the window waits out of sight.
bool WindowFrontEnd::Session::start_wallpaper() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    failure = "no X display to draw on (DISPLAY is not set)";
    return false;
  }
  const std::vector<Monitor> all_monitors = desktop_monitors();
  if (all_monitors.empty()) {
    failure = "a wallpaper is drawn on an X display or in a Wayland compositor's layers";
    return false;
  }
  std::vector<Monitor> monitors = chosen(all_monitors);
  no_chosen_monitor = monitors.empty();
  if (no_chosen_monitor) {
    monitors = all_monitors;
  }
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DESKTOP");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    failure = SDL_GetError();
    return false;
  }
  video_started = true;
  const picture::PixelRect bounds = around(monitors);
  window = SDL_CreateWindow("kestra1 wallpaper", bounds.x, bounds.y, bounds.width, bounds.height,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR);
  if (window == nullptr) {
    failure = SDL_GetError();
    return false;
  }
  keep_below_other_windows(window);
  shape_to_chosen(monitors);
  presenter = make_framebuffer_presenter(
      window,
      [this](picture::PixelSize /*drawable*/) {
        const std::vector<Monitor> shown = chosen(desktop_monitors());
        return shown.empty() ? std::vector<picture::PixelRect>{} : rooms_in(shown, around(shown));
      },
      settings.placement);
  if (presenter == nullptr) {
    failure = SDL_GetError();
    return false;
  }
  watch_covering(window);
  watch_monitors(window);
  monitors_laid_out = window_monitors(window);
  if (!no_chosen_monitor) {
    SDL_ShowWindow(window);
    keep_below_other_windows(window);
  }
  return true;
}

// Monitors that come, go or change: the wallpaper's window is laid over
// them again, out of sight while none of those asked for is there; the
// root window's pictures are laid out again.
void WindowFrontEnd::Session::follow_monitors() {
  monitors_laid_out = window_monitors(window);
  if (settings.target != WindowTarget::wallpaper) {
    presenter->window_changed(WindowChange::size);
    return;
  }
  const std::vector<Monitor> all_monitors = desktop_monitors();
  if (all_monitors.empty()) {
    return;
  }
  const std::vector<Monitor> monitors = chosen(all_monitors);
  if (monitors.empty()) {
    if (!no_chosen_monitor) {
      SDL_HideWindow(window);
      no_chosen_monitor = true;
    }
    return;
  }
  const picture::PixelRect bounds = around(monitors);
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_SetWindowSize(window, bounds.width, bounds.height);
  shape_to_chosen(monitors);
  if (no_chosen_monitor) {
    SDL_ShowWindow(window);
    no_chosen_monitor = false;
  }
  keep_below_other_windows(window);
  presenter->window_changed(WindowChange::size);
}

// About once a second: monitors set or deleted come with no event.
void WindowFrontEnd::Session::look_at_monitors() {
  if (--frames_until_monitor_look > 0) {
    return;
  }
  frames_until_monitor_look = static_cast<int>(machine::refresh_hz);
  const std::vector<Monitor> monitors = window_monitors(window);
  if (!monitors.empty() && monitors != monitors_laid_out) {
    follow_monitors();
  }
}

// In a screen saver's window: a picture on each monitor it covers (the
// root window spans them all), or on those --output names, placed as
// chosen, in the window's own framebuffer. SDL's renderer, where
// SDL_RENDER_DRIVER asks for it and nothing else is chosen, shows one
// picture at the window's largest 4:3, as before.
std::unique_ptr<Presenter> WindowFrontEnd::Session::given_window_drawing(PresenterKind preferred) {
  if (preferred == PresenterKind::renderer && settings.outputs.empty() &&
      settings.placement == picture::Placement::fit) {
    return window::make_presenter(window, preferred);
  }
  PictureRooms rooms;
  if (settings.target == WindowTarget::root_window) {
    rooms = [this](picture::PixelSize drawable) {
      picture::PixelRect area = window_area_on_screen(window);
      if (area.width <= 0 || area.height <= 0) {
        area = {0, 0, drawable.width, drawable.height};
      }
      std::vector<picture::PixelRect> shown = rooms_in(chosen(desktop_monitors()), area);
      if (shown.empty() && settings.outputs.empty()) {
        shown.push_back({0, 0, drawable.width, drawable.height});
      }
      return shown;
    };
  }
  std::unique_ptr<Presenter> drawing =
      make_framebuffer_presenter(window, std::move(rooms), settings.placement);
  return drawing != nullptr ? std::move(drawing) : window::make_presenter(window, preferred);
}

bool WindowFrontEnd::Session::start_presenter(PresenterKind preferred) {
  if (make_presenter) {
    presenter = make_presenter(window);
  } else if (in_given_window()) {
    presenter = make_given_window_presenter(window, given_window_drawing(preferred));
  } else {
    presenter = window::make_presenter(window, preferred);
  }
  if (presenter == nullptr) {
    failure = SDL_GetError();
    return false;
  }
  watch_covering(window);
  hold_screen_saver_off_while_fullscreen();
  return true;
}

void WindowFrontEnd::Session::stop() {
  presenter.reset();
  if (window != nullptr) {
    // The inhibitor goes before its surface.
    hold_wayland_idle_off(window, false);
    // A window SDL did not make stays; only SDL's record of it goes.
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  given_window_watch.stop();
  if (video_started) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    video_started = false;
  }
}

void WindowFrontEnd::Session::toggle_fullscreen() {
  fullscreen = !fullscreen;
  if (fullscreen) {
    SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
    SDL_GetWindowSize(window, &windowed.width, &windowed.height);
  }
  const Uint32 mode = fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0U;
  SDL_SetWindowFullscreen(window, mode);
  cover_screen_without_window_manager(window, fullscreen, windowed);
  SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
  hold_screen_saver_off_while_fullscreen();
  presenter->window_changed(WindowChange::size);
}

void WindowFrontEnd::Session::take_key(const SDL_KeyboardEvent& key,
                                       machine::KeyboardController& keyboard) {
  const KeyRoute route =
      keys.route(key.keysym.scancode, key.state == SDL_PRESSED, key.repeat != 0, key.keysym.mod);
  if (route.toggle_fullscreen) {
    toggle_fullscreen();
  }
  for (int i = 0; i < route.bytes.length; ++i) {
    keyboard.deliver(route.bytes.bytes[static_cast<std::size_t>(i)]);
  }
}

void WindowFrontEnd::Session::take_events(machine::KeyboardController& keyboard) {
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
          note_lost_display();
          break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
          if (settings.ends_on_input) {
            close_requested = close_requested || event.type == SDL_KEYDOWN;
          } else if (reads_keys()) {
            take_key(event.key, keyboard);
          }
          break;
        case SDL_MOUSEBUTTONDOWN:
          close_requested = close_requested || settings.ends_on_input;
          break;
        case SDL_MOUSEMOTION:
          if (settings.ends_on_input && pointer_moved_away()) {
            close_requested = true;
          }
          break;
        case SDL_DISPLAYEVENT:
          if (follows_monitors()) {
            follow_monitors();
          }
          break;
        case SDL_WINDOWEVENT:
          follow_fullscreen();
          switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              close_requested = true;
              break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
              presenter->window_changed(WindowChange::size);
              break;
            case SDL_WINDOWEVENT_EXPOSED:
              presenter->window_changed(WindowChange::exposure);
              break;
            case SDL_WINDOWEVENT_HIDDEN:
            case SDL_WINDOWEVENT_SHOWN:
              follow_sight(event.window.event == SDL_WINDOWEVENT_HIDDEN, minimized, covered);
              break;
            case SDL_WINDOWEVENT_MINIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
              follow_sight(hidden, event.window.event == SDL_WINDOWEVENT_MINIMIZED, covered);
              break;
            default:
              break;
          }
          break;
        case SDL_RENDER_DEVICE_RESET:
          presenter->window_changed(WindowChange::device_reset);
          break;
        case SDL_SYSWMEVENT: {
          const Covering covering = covering_of(event);
          if (covering != Covering::unchanged) {
            follow_sight(hidden, minimized, covering == Covering::covered);
          }
          if (follows_monitors() && monitors_changed(event)) {
            follow_monitors();
          }
          break;
        }
        default:
          break;
      }
    }
  }
}

namespace {

WindowSettings own_window_at(machine::Pace pace) {
  WindowSettings settings;
  settings.pace = pace;
  return settings;
}

}  // namespace

WindowFrontEnd::WindowFrontEnd(const WindowSettings& settings)
    : session_(std::make_unique<Session>(settings, nullptr, PresenterMaker{})) {}

WindowFrontEnd::WindowFrontEnd(machine::HostClock& clock, machine::Pace pace,
                               PresenterMaker make_presenter)
    : session_(std::make_unique<Session>(own_window_at(pace), &clock, std::move(make_presenter))) {}

WindowFrontEnd::~WindowFrontEnd() {
  close_display();
}

namespace {

// Where a desktop is advertised the user expects a window, so the reason
// none opened is worth one line though the program falls back. Without one
// the fallback is the expected way and says nothing.
std::string why_no_window(const std::string& failure) {
  std::string advertised;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') {
      advertised += (advertised.empty() ? "" : ", ") + std::string(variable) + "=" + value;
    }
  }
  if (advertised.empty()) {
    return {};
  }
  const std::string why =
      failure.empty() ? "no video driver of SDL could reach the desktop" : failure;
  return "no window on " + advertised + ": " + why;
}

}  // namespace

std::optional<std::vector<std::string>> monitor_names() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') {
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (const Monitor& monitor : desktop_monitors()) {
    if (monitor.name.empty()) {
      return std::nullopt;
    }
    names.push_back(monitor.name);
  }
  if (names.empty()) {
    return std::nullopt;
  }
  return names;
}

bool WindowFrontEnd::open_display() {
  host::HostSignals::take_over(this);
  session_->failure.clear();
  session_->display_lost = false;
  session_->said.clear();
  if (!session_->start()) {
    // A window that was named is always worth the line that says why.
    session_->said = session_->reads_keys() ? why_no_window(session_->failure) : session_->failure;
    // Nothing of the host stays changed when the mode cannot be shown.
    session_->stop();
    host::HostSignals::give_back(this);
    return false;
  }
  return true;
}

bool WindowFrontEnd::refresh(const machine::FrameView& view,
                             machine::KeyboardController& keyboard) {
  // A frame that cannot be drawn (a framebuffer lost in a resize) is simply
  // not shown; the next refresh tries again. Out of sight nothing is drawn,
  // while the program goes on at its pace: back in sight it shows the
  // frame it is at.
  const bool drawn = session_->in_sight() && session_->presenter->draw(view);
  if (++session_->frames_shown == picture::icon_frame && session_->reads_keys()) {
    session_->show_icon(view);
  }
  session_->refresh_clock.wait_for_next_refresh();
  if (drawn) {
    session_->presenter->present();
  }
  session_->take_events(keyboard);
  if (session_->follows_monitors()) {
    session_->look_at_monitors();
  }
  return !session_->close_requested && !host::HostSignals::end_requested() &&
         !GivenWindowWatch::window_gone();
}

bool WindowFrontEnd::display_lost() const {
  return session_->display_lost;
}

std::string WindowFrontEnd::failure() const {
  return session_->said;
}

void WindowFrontEnd::close_display() {
  session_->stop();
  host::HostSignals::give_back(this);
}

}  // namespace front_ends::window
