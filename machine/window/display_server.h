// What the window front-end asks the display server itself, beyond SDL.
#pragma once

#include <SDL.h>

namespace machine::window {

// Whether the display server behind the window renders on a GPU: the X
// server where libX11 is (display_server_x11.cpp), Direct3D's adapter on
// Windows (display_server_windows.cpp). Elsewhere the answer is no
// (display_server_none.cpp), which is asked only on an X server.
bool display_server_renders_on_gpu(SDL_Window* window);

}  // namespace machine::window
