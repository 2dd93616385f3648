// What the window front-end asks the display server itself, beyond SDL.
#pragma once

#include <SDL.h>

namespace machine {

// Whether the X server behind the window renders on a GPU. Built only
// where libX11 is (display_server_x11.cpp); elsewhere the answer is no
// (display_server_none.cpp), which only matters on an X server.
bool display_server_renders_on_gpu(SDL_Window* window);

}  // namespace machine
