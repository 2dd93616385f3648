// A window of the test's own for a screen saver to draw in, as a screen
// saver's preview or its blanking window would be: plain, with a
// background of a known colour, and taking the keyboard focus so that keys
// typed go to it. It prints its id and stays until its standard input is
// closed.
//
// Usage: stand_in_window X Y WIDTH HEIGHT
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
// What the window shows where nothing is drawn: 33 66 99 in RGB.
constexpr unsigned long background_rgb = 0x336699;
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: stand_in_window X Y WIDTH HEIGHT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "stand_in_window: cannot open the display\n");
    return 1;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), std::atoi(argv[1]),
                          std::atoi(argv[2]), static_cast<unsigned>(std::atoi(argv[3])),
                          static_cast<unsigned>(std::atoi(argv[4])), 0, 0, background_rgb);
  // Keys are asked for as the owner of a real saver window would.
  XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ExposureMask);
  XMapWindow(display, window);
  XSync(display, False);
  // Under a window manager the window is shown when the manager has framed
  // it, which a manager still starting on a loaded machine can take seconds
  // to do; only a window in sight can take the focus.
  bool shown = false;
  for (int tries = 0; tries < 3000 && !shown; ++tries) {
    XWindowAttributes attributes{};
    shown = XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable;
    if (!shown) {
      ::usleep(10'000);
    }
  }
  if (!shown) {
    std::fprintf(stderr, "stand_in_window: the window was not shown within 30 s\n");
    return 1;
  }
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  std::printf("0x%lx\n", window);
  std::fflush(stdout);
  pollfd input{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    if (::poll(&input, 1, 50) > 0) {
      char byte = 0;
      if (::read(STDIN_FILENO, &byte, 1) <= 0) {
        break;
      }
    }
  }
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
