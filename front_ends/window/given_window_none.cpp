// Where there is no X11 there are no windows of other programs to draw in.
#include "front_ends/window/given_window.h"

namespace front_ends::window {

const char* const given_window_video_driver = nullptr;

GivenWindowLookup find_given_window(WindowTarget /*target*/, unsigned long /*given_window*/) {
  GivenWindowLookup found;
  found.failure = "drawing in a window of another program needs an X display";
  return found;
}

void GivenWindowWatch::start(unsigned long /*window*/) {}
void GivenWindowWatch::stop() {}
bool GivenWindowWatch::window_gone() {
  return false;
}

}  // namespace front_ends::window
