// Which of SDL's video drivers the window is opened with, and which
// presenter draws in it.
//
// The choices are pure functions of what the host tells (the environment,
// the drivers SDL was built with, what the display server says), so that
// each rule is seen in one table; video_driver.cpp gathers the answers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front_ends::window {

// The invisible drivers SDL falls back to when it finds no desktop. They
// count as a display only when the user asked for them by name.
bool is_invisible_driver(std::string_view driver);

// Whether a comma-separated driver list (SDL_VIDEODRIVER's form) names the
// driver, in any case.
bool driver_list_names(std::string_view list, std::string_view driver);

// The drivers SDL is to try, in order, as SDL_VIDEODRIVER's comma-separated
// list. SDL tries X11 first; a Wayland desktop is shown natively instead,
// but only where its compositor has a seat, since SDL 2.26 crashes without
// one. The user's list (`asked`) is kept, less a Wayland that would crash.
// Empty when nothing is left to try.
std::string video_drivers_to_try(std::optional<std::string_view> asked,
                                 const std::vector<std::string_view>& built_in,
                                 bool wayland_usable);

enum class PresenterKind {
  renderer,            // SDL's renderer: where a GPU draws
  window_framebuffer,  // the window's own pixels, scaled on the processor
};

struct PresenterFacts {
  bool render_driver_asked = false;  // SDL_RENDER_DRIVER is set
  std::string_view video_driver;     // the one SDL opened
  bool gl_forced_to_software = false;
  // Asked only where the answer decides: an X server or Windows.
  std::function<bool()> display_server_renders_on_gpu;
};

// SDL's renderer where there is a GPU behind it; the window's own
// framebuffer where SDL has one and a GPU would only be emulated.
PresenterKind preferred_presenter(const PresenterFacts& facts);

// Whether OpenGL's renderer string names a rasteriser on the processor
// (Mesa's llvmpipe or softpipe), where every pass over the window's pixels
// costs processor time.
bool is_processor_rasteriser(std::string_view gl_renderer);

// What LIBGL_ALWAYS_SOFTWARE says.
bool gl_forced_to_software();

// Sets SDL's driver hint by video_drivers_to_try() from the environment;
// false when nothing is left to try.
bool choose_video_drivers();

// Whether SDL_VIDEODRIVER names the driver.
bool user_asked_for_driver(std::string_view driver);

// SDL fell back to an invisible driver: why each advertised desktop's own
// driver failed, in SDL's words where it has any, for a one-line message.
std::string why_no_desktop_driver();

}  // namespace front_ends::window
