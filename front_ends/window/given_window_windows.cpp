// A Windows screen saver's preview: the settings dialog names its window,
// and the picture is drawn in a child window of the program's own that
// fills it, as Windows' own savers draw there. The dialog may close at any
// moment, and its window with every child goes with it.
#include <windows.h>

#include <cstdint>
#include <string>

#include "front_ends/window/given_window.h"

namespace front_ends::window {

const char* const given_window_video_driver = "windows";

namespace {

constexpr const wchar_t* preview_class = L"kestra1 preview";

HWND watched_parent = nullptr;

HWND as_handle(unsigned long window) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a window handle is a number
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
}

}  // namespace

GivenWindowLookup find_given_window(WindowTarget target, unsigned long given_window) {
  GivenWindowLookup found;
  const HWND parent = as_handle(given_window);
  if (target != WindowTarget::given_window) {
    found.failure = "a screen saver draws here only in the window a preview names";
    return found;
  }
  if (::IsWindow(parent) == FALSE) {
    found.failure = "there is no window " + std::to_string(given_window) + " to preview in";
    return found;
  }
  RECT area{};
  ::GetClientRect(parent, &area);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW kind{};
  kind.lpfnWndProc = ::DefWindowProcW;
  kind.hInstance = instance;
  kind.lpszClassName = preview_class;
  kind.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  ::RegisterClassW(&kind);  // already there after a first run in this process
  const HWND child = ::CreateWindowExW(0, preview_class, L"kestra1", WS_CHILD | WS_VISIBLE, 0, 0,
                                       area.right - area.left, area.bottom - area.top, parent,
                                       nullptr, instance, nullptr);
  if (child == nullptr) {
    found.failure = "cannot make a window in the preview's window " + std::to_string(given_window);
    return found;
  }
  found.window = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(child));
  return found;
}

void GivenWindowWatch::start(unsigned long window) {
  watched_parent = ::GetParent(as_handle(window));
  watching_ = true;
}

void GivenWindowWatch::stop() {
  watched_parent = nullptr;
  watching_ = false;
}

bool GivenWindowWatch::window_gone() {
  return watched_parent != nullptr && ::IsWindow(watched_parent) == FALSE;
}

}  // namespace front_ends::window
