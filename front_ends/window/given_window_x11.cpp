/*
 * Finds the window to draw in over a short-lived X connection, and then, once a watch is started,
 * records when that window is destroyed. Xlib has one error handler for the whole process, so the
 * handlers and the watch share file-level variables, which hold one watched window at a time. The
 * lookup puts the former handler back before it returns, the watch when it is stopped.
 */
#include "front_ends/window/given_window.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace front_ends::window {

const char* const given_window_video_driver = "x11";

namespace {

using ErrorHandler = int (*)(Display*, XErrorEvent*);

// Xlib calls its error handler with no context of ours.
unsigned long watched_window = 0;
bool watched_window_gone = false;
ErrorHandler handler_before_watch = nullptr;

extern "C" int note_given_window_error(Display* display, XErrorEvent* error) {
  // Requests on a destroyed window fail with BadWindow, drawing into it with BadDrawable.
  if (error->resourceid == watched_window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    watched_window_gone = true;
    return 0;
  }
  return handler_before_watch != nullptr ? handler_before_watch(display, error) : 0;
}

bool lookup_failed = false;

extern "C" int note_lookup_error(Display* /*display*/, XErrorEvent* /*error*/) {
  lookup_failed = true;
  return 0;
}

std::string as_hex(unsigned long window) {
  constexpr const char* digits = "0123456789abcdef";
  std::string text;
  // Runs at least once, so that 0 becomes "0x0".
  do {
    text.insert(text.begin(), digits[window % 16]);
    window /= 16;
  } while (window != 0);
  return "0x" + text;
}

}  // namespace

GivenWindowLookup find_given_window(WindowTarget target, unsigned long given_window) {
  GivenWindowLookup found;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    found.failure = name == nullptr || name[0] == '\0'
                        ? std::string("no X display to draw on (DISPLAY is not set)")
                        : "cannot reach the X display " + std::string(name);
    return found;
  }
  unsigned long window = given_window;
  std::string named_by = "the window " + as_hex(window);
  if (target == WindowTarget::root_window) {
    const char* saver_window = std::getenv("XSCREENSAVER_WINDOW");
    if (saver_window != nullptr && saver_window[0] != '\0') {
      if (!parse_window_id(saver_window, &window)) {
        found.failure = "XSCREENSAVER_WINDOW is not a window id: " + std::string(saver_window);
        XCloseDisplay(display);
        return found;
      }
      named_by = "the window " + as_hex(window) + " in XSCREENSAVER_WINDOW";
    } else {
      window = DefaultRootWindow(display);
    }
  }
  // Asked with an error handler of our own: Xlib's default one would end
  // the process over a window id that names nothing.
  lookup_failed = false;
  const ErrorHandler before = XSetErrorHandler(note_lookup_error);
  XWindowAttributes attributes{};
  const Status status = XGetWindowAttributes(display, window, &attributes);
  // Errors come back asynchronously; the sync brings them in while note_lookup_error is still set.
  XSync(display, False);
  XSetErrorHandler(before);
  if (status == 0 || lookup_failed) {
    // substr(4) drops the leading "the ": "the window 0x1a" becomes "there is no window 0x1a on
    // the X display".
    found.failure = "there is no " + named_by.substr(4) + " on the X display";
  } else if (attributes.c_class != InputOutput) {
    found.failure = named_by + " takes input only and cannot be drawn in";
  } else {
    found.window = window;
  }
  XCloseDisplay(display);
  return found;
}

void GivenWindowWatch::start(unsigned long window) {
  // A second start would save our own handler as the one before, and it would then call itself
  // without end on other errors.
  if (watching_) {
    return;
  }
  watched_window = window;
  watched_window_gone = false;
  handler_before_watch = XSetErrorHandler(note_given_window_error);
  watching_ = true;
}

// watched_window_gone is kept, so window_gone() still answers for the last watch until the next
// start.
void GivenWindowWatch::stop() {
  if (!watching_) {
    return;
  }
  XSetErrorHandler(handler_before_watch);
  handler_before_watch = nullptr;
  watched_window = 0;
  watching_ = false;
}

bool GivenWindowWatch::window_gone() {
  return watched_window_gone;
}

}  // namespace front_ends::window
