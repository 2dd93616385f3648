// The idle inhibitor's interface tables, as wayland-scanner writes them for
// C, built here as C++ (see the layer shell's protocol_code.cpp for why so).
#pragma GCC diagnostic ignored "-Wattributes"
extern "C" {
#include "idle-inhibit-unstable-v1-client-protocol.h"

// NOLINTNEXTLINE(bugprone-suspicious-include): the scanner's code is built here
#include "idle-inhibit-unstable-v1-protocol.c"
}
