/*
 * Answers no for whatever window is passed, without looking at it.
 */
#include "machine/window/display_server.h"

namespace machine::window {

bool display_server_renders_on_gpu(SDL_Window* /*window*/) {
  return false;
}

}  // namespace machine::window
