/*
 * Asks Windows for the client-area animation setting and names it only when the query succeeds and
 * says off.
 */
#include <windows.h>

#include "host/reduced_motion.h"

namespace host {

std::string reduced_motion_setting() {
  // "Show animations in Windows", off.
  BOOL animations = TRUE;
  if (::SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) != FALSE &&
      animations == FALSE) {
    return "Windows' \"Show animations in Windows\" is off";
  }
  return {};
}

}  // namespace host
