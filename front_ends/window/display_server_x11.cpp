/*
 * Answers the window front-end's questions to an X server and passes its wishes on: GPU rendering,
 * monitors, covering, stacking, shape and fullscreen size. Functions that take a window first get
 * the X display and window id from SDL, and do nothing or give an empty or negative answer when
 * SDL is not on X11. Watching takes two steps: watch_covering() and watch_monitors() select X
 * events and let SDL pass them on raw, then covering_of() and monitors_changed() read them from
 * SDL's events. window_monitors() and monitors_changed() rely on the event base that
 * watch_monitors() stores.
 */
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>

#include <utility>

#include "front_ends/window/display_server.h"

namespace front_ends::window {

// An X server that renders on a GPU offers direct rendering to its clients
// (DRI3, or DRI2 on older servers); one without, such as Xvfb or a plain
// framebuffer driver, would leave OpenGL to a software rasteriser.
bool display_server_renders_on_gpu(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  // Only the presence of the extension counts; the codes are filled in because the call demands
  // them.
  return XQueryExtension(info.info.x11.display, "DRI3", &opcode, &first_event, &first_error) ||
         XQueryExtension(info.info.x11.display, "DRI2", &opcode, &first_event, &first_error);
}

namespace {

bool x11_info(SDL_Window* window, SDL_SysWMinfo* info) {
  // SDL reads the version to learn which struct layout the caller was built with, so it is set
  // before the call.
  SDL_VERSION(&info->version);
  return SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == SDL_SYSWM_X11;
}

// Whether a window manager that follows the desktop conventions runs.
bool window_manager_runs(Display* display) {
  // True looks the name up without creating it: a name no client has used yet cannot be a property
  // on the root window.
  const Atom manager_check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (manager_check == None) {
    return false;
  }
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* value = nullptr;
  // A missing property is also a Success, only with no items, so the item count decides.
  const bool managed =
      XGetWindowProperty(display, DefaultRootWindow(display), manager_check, 0, 1, False,
                         AnyPropertyType, &type, &format, &items, &remaining, &value) == Success &&
      items != 0;
  if (value != nullptr) {
    XFree(value);
  }
  return managed;
}

}  // namespace

void follow_given_window(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (x11_info(window, &info)) {
    // The mask replaces what this connection had selected on the window; what the owner selected
    // on its own connection stays.
    XSelectInput(info.info.x11.display, info.info.x11.window, StructureNotifyMask | ExposureMask);
  }
}

void give_given_window_back(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, &info)) {
    return;
  }
  // Our events go off first, so the Expose events of the clearing below reach the owner and not
  // this program.
  XSelectInput(info.info.x11.display, info.info.x11.window, NoEventMask);
  // Width and height 0 reach to the window's edges, and True sends Expose events so that the owner
  // repaints.
  XClearArea(info.info.x11.display, info.info.x11.window, 0, 0, 0, 0, True);
  XSync(info.info.x11.display, False);
}

void watch_covering(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, &info)) {
    return;
  }
  Display* display = info.info.x11.display;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) {
    return;
  }
  // XSelectInput replaces the mask, so the bits already selected are kept; otherwise SDL would
  // lose its own events for the window.
  XSelectInput(display, info.info.x11.window, attributes.your_event_mask | VisibilityChangeMask);
  XFlush(display);
  // SDL drops raw window system events unless they are enabled.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

Covering covering_of(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return Covering::unchanged;
  }
  const XEvent& x_event = event.syswm.msg->msg.x11.event;
  if (x_event.type != VisibilityNotify) {
    return Covering::unchanged;
  }
  // A partly obscured window counts as uncovered, since some of the picture is in sight.
  return x_event.xvisibility.state == VisibilityFullyObscured ? Covering::covered
                                                              : Covering::uncovered;
}

namespace {

std::vector<Monitor> listed_monitors(Display* display) {
  std::vector<Monitor> monitors;
  int count = 0;
  // True lists the active monitors only.
  XRRMonitorInfo* listed = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  for (int i = 0; i < count; ++i) {
    Monitor monitor{{}, {listed[i].x, listed[i].y, listed[i].width, listed[i].height}};
    char* name = listed[i].name != None ? XGetAtomName(display, listed[i].name) : nullptr;
    if (name != nullptr) {
      monitor.name = name;
      XFree(name);
    }
    monitors.push_back(std::move(monitor));
  }
  if (listed != nullptr) {
    XRRFreeMonitors(listed);
  }
  return monitors;
}

}  // namespace

std::vector<Monitor> desktop_monitors() {
  std::vector<Monitor> monitors;
  // A connection of its own, closed before returning, so no SDL window is needed; nullptr means
  // the display DISPLAY names.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return monitors;
  }
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display, &event_base, &error_base) != 0) {
    monitors = listed_monitors(display);
  }
  // Without RandR or an active monitor the whole default screen stands as one unnamed monitor, so
  // the list is empty only when no display opens.
  if (monitors.empty()) {
    monitors.push_back({{},
                        {0, 0, DisplayWidth(display, DefaultScreen(display)),
                         DisplayHeight(display, DefaultScreen(display))}});
  }
  XCloseDisplay(display);
  return monitors;
}

namespace {
// XRandR's first event code on SDL's connection, once it is asked for.
int randr_event_base = -1;
}  // namespace

std::vector<Monitor> window_monitors(SDL_Window* window) {
  SDL_SysWMinfo info;
  // Below zero means that watch_monitors() has not found RandR on this connection.
  if (!x11_info(window, &info) || randr_event_base < 0) {
    return {};
  }
  return listed_monitors(info.info.x11.display);
}

picture::PixelRect window_area_on_screen(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, &info)) {
    return {};
  }
  Display* display = info.info.x11.display;
  XWindowAttributes attributes{};
  int x = 0;
  int y = 0;
  Window child = None;
  // The attributes give a position relative to the parent, which may be a window manager's frame,
  // so the window's corner is translated to root coordinates instead.
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 ||
      XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y,
                            &child) == 0) {
    return {};
  }
  return {x, y, attributes.width, attributes.height};
}

void watch_monitors(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, &info)) {
    return;
  }
  Display* display = info.info.x11.display;
  int error_base = 0;
  if (XRRQueryExtension(display, &randr_event_base, &error_base) == 0) {
    randr_event_base = -1;
    return;
  }
  // SDL asks for the output changes on the same root window: they stay
  // asked for.
  XRRSelectInput(display, DefaultRootWindow(display),
                 RRScreenChangeNotifyMask | RROutputChangeNotifyMask | RRCrtcChangeNotifyMask);
  XFlush(display);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool monitors_changed(const SDL_Event& event) {
  if (randr_event_base < 0 || event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr ||
      event.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return false;
  }
  XEvent x_event = event.syswm.msg->msg.x11.event;
  // The server assigns extension event codes at run time, as a base plus an offset: with base 89,
  // RRScreenChangeNotify (0) arrives as 89 and RRNotify (1), for outputs and CRTCs, as 90.
  if (x_event.type == randr_event_base + RRScreenChangeNotify) {
    // Brings Xlib's stored screen size up to date, which DisplayWidth and DisplayHeight read. It
    // takes a non-const event, hence the copy.
    XRRUpdateConfiguration(&x_event);
    return true;
  }
  return x_event.type == randr_event_base + RRNotify;
}

void keep_below_other_windows(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!x11_info(window, &info)) {
    return;
  }
  Display* display = info.info.x11.display;
  const Window x_window = info.info.x11.window;
  // On every workspace, and below the others also for a window manager
  // that knows no desktop windows; without a window manager, lowered.
  const unsigned long all_desktops = 0xFFFFFFFFUL;
  // Xlib takes items of format 32 as an array of long, even where a long has 64 bits, so the value
  // must not be a 32-bit integer.
  XChangeProperty(display, x_window, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL,
                  32, PropModeReplace, reinterpret_cast<const unsigned char*>(&all_desktops), 1);
  const Atom below = XInternAtom(display, "_NET_WM_STATE_BELOW", False);
  // Appended, so that states already set on the window stay.
  XChangeProperty(display, x_window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeAppend, reinterpret_cast<const unsigned char*>(&below), 1);
  XLowerWindow(display, x_window);
  XFlush(display);
}

void shape_window_to(SDL_Window* window, const std::vector<picture::PixelRect>& rooms) {
  SDL_SysWMinfo info;
  if (!x11_info(window, &info)) {
    return;
  }
  Display* display = info.info.x11.display;
  int event_base = 0;
  int error_base = 0;
  if (XShapeQueryExtension(display, &event_base, &error_base) == 0) {
    return;
  }
  if (rooms.empty()) {
    // A mask of None removes the shape: with no rooms the window is its full rectangle again.
    XShapeCombineMask(display, info.info.x11.window, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> rectangles;
    rectangles.reserve(rooms.size());
    for (const picture::PixelRect& room : rooms) {
      // An XRectangle has 16-bit fields, so positions must fit -32768 to 32767 and sizes 0 to
      // 65535.
      rectangles.push_back({static_cast<short>(room.x), static_cast<short>(room.y),
                            static_cast<unsigned short>(room.width),
                            static_cast<unsigned short>(room.height)});
    }
    // Unsorted promises the server nothing about order, so the rooms may come in any.
    XShapeCombineRectangles(display, info.info.x11.window, ShapeBounding, 0, 0, rectangles.data(),
                            static_cast<int>(rectangles.size()), ShapeSet, Unsorted);
  }
  XFlush(display);
}

void cover_screen_without_window_manager(SDL_Window* window, bool fullscreen,
                                         const picture::PixelRect& windowed) {
  SDL_SysWMinfo info;
  if (!x11_info(window, &info) || window_manager_runs(info.info.x11.display)) {
    return;
  }
  Display* display = info.info.x11.display;
  SDL_Rect screen{};
  // The bounds are those of the monitor the window is on: one of 1280 x 1024 to the right of a
  // 1920 wide one puts the window at 1920, 0. If they cannot be read, the window stays as it is.
  if (fullscreen && SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &screen) == 0) {
    XMoveResizeWindow(display, info.info.x11.window, screen.x, screen.y,
                      static_cast<unsigned>(screen.w), static_cast<unsigned>(screen.h));
  } else if (!fullscreen && windowed.width > 0) {
    // Reached only with a positive width; an empty rectangle gives no place to go back to.
    XMoveResizeWindow(display, info.info.x11.window, windowed.x, windowed.y,
                      static_cast<unsigned>(windowed.width),
                      static_cast<unsigned>(windowed.height));
  }
  XFlush(display);
}

}  // namespace front_ends::window
