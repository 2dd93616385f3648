#include "front_ends/window/display_server.h"

namespace front_ends::window {

bool display_server_renders_on_gpu(SDL_Window* /*window*/) {
  return false;
}

// No windows of other programs to draw in here.
void follow_given_window(SDL_Window* /*window*/) {}
void give_given_window_back(SDL_Window* /*window*/) {}

// No desktop of X windows here.
std::vector<Monitor> desktop_monitors() {
  return {};
}
void keep_below_other_windows(SDL_Window* /*window*/) {}
void shape_window_to(SDL_Window* /*window*/, const std::vector<PixelRect>& /*rooms*/) {}
std::vector<Monitor> window_monitors(SDL_Window* /*window*/) {
  return {};
}
picture::PixelRect window_area_on_screen(SDL_Window* /*window*/) {
  return {};
}
void watch_monitors(SDL_Window* /*window*/) {}
bool monitors_changed(const SDL_Event& /*event*/) {
  return false;
}

// Not told here: a covered window is drawn as one in sight.
void watch_covering(SDL_Window* /*window*/) {}
Covering covering_of(const SDL_Event& /*event*/) {
  return Covering::unchanged;
}

// Only X11 leaves fullscreen to a window manager.
void cover_screen_without_window_manager(SDL_Window* /*window*/, bool /*fullscreen*/,
                                         const PixelRect& /*windowed*/) {}

}  // namespace front_ends::window
