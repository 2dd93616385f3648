// Where there is no X11 there are no windows of other programs to draw in.
#include "front_ends/window/host_window.h"

namespace front_ends::window {

const char* const host_window_video_driver = nullptr;

HostWindowLookup find_host_window(WindowTarget /*target*/, unsigned long /*given_window*/) {
  HostWindowLookup found;
  found.failure = "drawing in a window of another program needs an X display";
  return found;
}

void HostWindowWatch::start(unsigned long /*window*/) {}
void HostWindowWatch::stop() {}
bool HostWindowWatch::window_gone() {
  return false;
}

}  // namespace front_ends::window
