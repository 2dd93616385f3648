// A stand-in for Windows' screen saver settings dialog: a window with a
// box in it where the preview goes, as the dialog's picture of a monitor.
// It prints the box's handle (in decimal, as Windows passes it to /p) and
// its place on the screen, and closes when it reads "q" or its standard
// input ends. For each empty line read it prints the windows in the box:
// "CLASS WIDTH HEIGHT" each, then "end".
//
// Usage: stand_in_dialog      prints "HANDLE X Y WIDTH HEIGHT"
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int box_width = 400;
constexpr int box_height = 300;

HWND dialog = nullptr;
HWND box = nullptr;

BOOL CALLBACK print_child(HWND child, LPARAM /*unused*/) {
  char name[64] = {};
  ::GetClassNameA(child, name, sizeof name);
  RECT area{};
  ::GetClientRect(child, &area);
  std::printf("%s %ld %ld\n", name, area.right - area.left, area.bottom - area.top);
  return TRUE;
}

LRESULT CALLBACK dialog_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, w, l);
}

// The test says when to close the dialog, as a user would close it.
DWORD WINAPI wait_for_input_end(void* /*unused*/) {
  char byte = 0;
  DWORD read = 0;
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  while (::ReadFile(input, &byte, 1, &read, nullptr) != FALSE && read != 0 && byte != 'q') {
    if (byte == '\n') {
      ::EnumChildWindows(box, print_child, 0);
      std::printf("end\n");
      std::fflush(stdout);
    }
  }
  ::PostMessageW(dialog, WM_CLOSE, 0, 0);
  return 0;
}

}  // namespace

int main() {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW kind{};
  kind.lpfnWndProc = dialog_procedure;
  kind.hInstance = instance;
  kind.lpszClassName = L"stand-in dialog";
  kind.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
  ::RegisterClassW(&kind);
  dialog =
      ::CreateWindowExW(0, kind.lpszClassName, L"Screen Saver Settings", WS_POPUP | WS_VISIBLE, 100,
                        80, box_width + 80, box_height + 120, nullptr, nullptr, instance, nullptr);
  // The preview's box: a window of its own that leaves its children alone
  // when it paints, as the dialog's monitor picture does.
  WNDCLASSW box_kind{};
  box_kind.lpfnWndProc = ::DefWindowProcW;
  box_kind.hInstance = instance;
  box_kind.lpszClassName = L"stand-in preview box";
  box_kind.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
  ::RegisterClassW(&box_kind);
  box = ::CreateWindowExW(0, box_kind.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                          40, 40, box_width, box_height, dialog, nullptr, instance, nullptr);
  if (dialog == nullptr || box == nullptr) {
    std::fprintf(stderr, "stand_in_dialog: cannot make its windows\n");
    return 1;
  }
  ::UpdateWindow(dialog);
  POINT corner{0, 0};
  ::ClientToScreen(box, &corner);
  std::printf("%llu %ld %ld %d %d\n",
              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(box)), corner.x,
              corner.y, box_width, box_height);
  std::fflush(stdout);
  ::CreateThread(nullptr, 0, wait_for_input_end, nullptr, 0, nullptr);
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
