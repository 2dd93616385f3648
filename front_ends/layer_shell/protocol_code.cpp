// The interface tables of the layer shell, the viewporter, the fractional
// scale and xdg-output, as wayland-scanner writes them for C, built here as
// C++. The headers' declarations come first so that the tables have C
// linkage; the scanner's visibility attribute on them is then
// one C++ does not take, which is what the pragma is for.
#pragma GCC diagnostic ignored "-Wattributes"
extern "C" {
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

// NOLINTNEXTLINE(bugprone-suspicious-include): the scanner's code is built here
#include "wlr-layer-shell-unstable-v1-protocol.c"

// The one request that takes an xdg_popup names its interface.
// NOLINTNEXTLINE(bugprone-suspicious-include)
#include "xdg-shell-protocol.c"

// NOLINTNEXTLINE(bugprone-suspicious-include)
#include "fractional-scale-v1-protocol.c"

// NOLINTNEXTLINE(bugprone-suspicious-include)
#include "viewporter-protocol.c"

// NOLINTNEXTLINE(bugprone-suspicious-include)
#include "xdg-output-unstable-v1-protocol.c"
}
