// What tmux knows of the terminal it draws on. Inside tmux the program's
// questions reach tmux, not that terminal: tmux answers a few itself
// (its version, the device attributes) and passes none on, so whether the
// terminal takes 24-bit colour is asked of tmux's own client instead.
#pragma once

#include <string_view>

#include "machine/refresh_clock.h"

namespace front_ends::terminal {

// Whether the program runs inside tmux: TMUX names the server's socket.
bool inside_tmux(const char* tmux_variable);
// Whether the terminal may be tmux, before it has answered: inside_tmux(),
// or a TERM that tmux sets (tmux-256color, screen-256color), as it is seen
// over SSH from inside tmux where TMUX is not passed on.
bool may_be_tmux(const char* tmux_variable, const char* term);

// Whether tmux's features list (`#{client_termfeatures}`, "256,RGB,title")
// names RGB, tmux's name for 24-bit colour it passes on.
bool features_have_rgb(std::string_view features);

// Runs `tmux display-message -p '#{client_termfeatures}'` and reads what
// tmux says of the terminal of the client attached to this pane; false
// where there is none with RGB, or no answer by `deadline` on `clock`.
bool tmux_terminal_has_rgb(machine::Nanoseconds deadline, machine::HostClock& clock);

}  // namespace front_ends::terminal
