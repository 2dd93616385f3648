/*
 * Chooses the video drivers SDL may try and the presenter that suits the one it opened.
 * choose_video_drivers() gathers the environment, SDL's built-in drivers and a Wayland probe,
 * hands them to video_drivers_to_try() and leaves the result in SDL's hint, so it has to run
 * before SDL's video starts. Should SDL then end on an invisible driver, why_no_desktop_driver()
 * collects the reasons.
 */
#include "front_ends/window/video_driver.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "front_ends/window/wayland_seat.h"

namespace front_ends::window {

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
  // Equal lengths keep the index below within both names.
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// Splits at commas and drops empty entries: "x11,,wayland" gives x11 and wayland. Spaces are not
// trimmed. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> driver_names(std::string_view list) {
  std::vector<std::string_view> names;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (comma != 0) {
      names.push_back(list.substr(0, comma));
    }
    // npos + 1 wraps to 0, so without this break the last name would be taken again for ever.
    if (comma == std::string_view::npos) {
      break;
    }
    list.remove_prefix(comma + 1);
  }
  return names;
}

std::optional<std::string_view> environment(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? std::optional<std::string_view>(value) : std::nullopt;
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
  // libwayland takes an absolute name as the socket's whole path and needs no runtime folder for
  // it.
  if (name != nullptr && name[0] == '/') {
    return true;
  }
  if (runtime == nullptr || runtime[0] == '\0') {
    return false;
  }
  // With XDG_RUNTIME_DIR=/run/user/1000 and no WAYLAND_DISPLAY this looks for
  // /run/user/1000/wayland-0, as libwayland would.
  return file_exists(std::string(runtime) + "/" + (name != nullptr ? name : "wayland-0"));
}

bool advertised(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

}  // namespace

bool is_invisible_driver(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

bool driver_list_names(std::string_view list, std::string_view driver) {
  for (const std::string_view name : driver_names(list)) {
    if (same_name(name, driver)) {
      return true;
    }
  }
  return false;
}

// Built-in x11, wayland and offscreen become "wayland,x11,offscreen" where Wayland is usable and
// "x11,offscreen" where it is not; there, an asked "Wayland,x11" becomes "x11".
std::string video_drivers_to_try(std::optional<std::string_view> asked,
                                 const std::vector<std::string_view>& built_in,
                                 bool wayland_usable) {
  std::vector<std::string_view> names;
  if (asked) {
    names = driver_names(*asked);
  } else {
    if (wayland_usable) {
      names.emplace_back("wayland");
    }
    for (const std::string_view name : built_in) {
      if (name != "wayland") {
        names.push_back(name);
      }
    }
  }
  std::string drivers;
  for (const std::string_view name : names) {
    if (same_name(name, "wayland") && !wayland_usable) {
      continue;
    }
    if (!drivers.empty()) {
      drivers += ',';
    }
    drivers += name;
  }
  return drivers;
}

PresenterKind preferred_presenter(const PresenterFacts& facts) {
  if (facts.render_driver_asked) {
    return PresenterKind::renderer;  // the user's choice
  }
  if (facts.video_driver == "x11" || facts.video_driver == "windows") {
    // The && spares the question when software OpenGL is forced. Otherwise the callback must be
    // set, since calling an empty std::function throws.
    return !facts.gl_forced_to_software && facts.display_server_renders_on_gpu()
               ? PresenterKind::renderer
               : PresenterKind::window_framebuffer;
  }
  if (is_invisible_driver(facts.video_driver)) {
    return PresenterKind::window_framebuffer;
  }
  // Wayland ends here; the renderer's presenter looks for a processor rasteriser itself.
  return PresenterKind::renderer;
}

bool is_processor_rasteriser(std::string_view gl_renderer) {
  for (const std::string_view rasteriser :
       {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (gl_renderer.find(rasteriser) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool gl_forced_to_software() {
  const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return software != nullptr && software[0] != '\0' && software[0] != '0';
}

bool user_asked_for_driver(std::string_view driver) {
  const std::optional<std::string_view> asked = environment("SDL_VIDEODRIVER");
  return asked && driver_list_names(*asked, driver);
}

bool choose_video_drivers() {
  // The cheap look at the environment comes first, so the probe does not connect where no socket
  // can be expected.
  const bool wayland_usable =
      wayland_may_be_reachable() && probe_wayland_seat() == WaylandSeat::seat;
  std::vector<std::string_view> built_in;
  built_in.reserve(static_cast<std::size_t>(std::max(SDL_GetNumVideoDrivers(), 0)));
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    built_in.emplace_back(SDL_GetVideoDriver(i));
  }
  const std::string drivers =
      video_drivers_to_try(environment("SDL_VIDEODRIVER"), built_in, wayland_usable);
  if (drivers.empty()) {
    return false;
  }
  // SDL lets a set SDL_VIDEODRIVER win over a hint of lower priority, which would bring back a
  // Wayland just struck from the list.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
  return true;
}

// SDL fell back to an invisible driver without a word: each advertised
// desktop's own driver is asked directly, for its reason.
std::string why_no_desktop_driver() {
  // SDL_VideoInit() shuts down a driver that is already running, so call this once that one is
  // given up. A driver that does open adds nothing to the text.
  std::string why;
  const auto add = [&why](const std::string& reason) { why += (why.empty() ? "" : "; ") + reason; };
  if (advertised("DISPLAY") && SDL_VideoInit("x11") != 0) {
    add(SDL_GetError());
  }
  // A probe that finds no compositor goes on to SDL, whose own error then gives the reason.
  if (advertised("WAYLAND_DISPLAY")) {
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

}  // namespace front_ends::window
