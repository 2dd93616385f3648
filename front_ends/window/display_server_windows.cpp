#include <dxgi.h>
#include <windows.h>

#include "front_ends/window/display_server.h"

namespace front_ends::window {

namespace {
// Microsoft's Basic Render Driver: Direct3D on the processor (WARP), what
// Windows offers where there is no graphics processor or no driver for it.
constexpr UINT microsoft_vendor = 0x1414;
constexpr UINT basic_render_driver = 0x8c;
}  // namespace

// Whether the first adapter, the one Direct3D renders on by default, is a
// graphics processor rather than Windows' software rasteriser.
bool display_server_renders_on_gpu(SDL_Window* /*window*/) {
  IDXGIFactory1* factory = nullptr;
  if (FAILED(::CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void**>(&factory)))) {
    return false;
  }
  bool gpu = false;
  IDXGIAdapter1* adapter = nullptr;
  if (SUCCEEDED(factory->EnumAdapters1(0, &adapter))) {
    DXGI_ADAPTER_DESC1 description{};
    if (SUCCEEDED(adapter->GetDesc1(&description))) {
      const bool software =
          (description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0 ||
          (description.VendorId == microsoft_vendor && description.DeviceId == basic_render_driver);
      gpu = !software;
    }
    adapter->Release();
  }
  factory->Release();
  return gpu;
}

// No windows of other programs to draw in here.
void follow_given_window(SDL_Window* /*window*/) {}
void give_given_window_back(SDL_Window* /*window*/) {}

// No desktop of X windows here.
std::vector<Monitor> desktop_monitors() {
  return {};
}
void keep_below_other_windows(SDL_Window* /*window*/) {}
void shape_window_to(SDL_Window* /*window*/, const std::vector<picture::PixelRect>& /*rooms*/) {}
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

// Windows makes a window fullscreen itself.
void cover_screen_without_window_manager(SDL_Window* /*window*/, bool /*fullscreen*/,
                                         const picture::PixelRect& /*windowed*/) {}

}  // namespace front_ends::window
