#include <SDL_syswm.h>

#include "machine/window/display_server.h"

namespace machine::window {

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
  // Only the extension's presence counts; the three numbers are filled in because the call demands
  // somewhere to put them.
  return XQueryExtension(info.info.x11.display, "DRI3", &opcode, &first_event, &first_error) ||
         XQueryExtension(info.info.x11.display, "DRI2", &opcode, &first_event, &first_error);
}

}  // namespace machine::window
