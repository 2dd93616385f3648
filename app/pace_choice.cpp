/*
 * Settles the pace in order: an asked calm or full returns at once, and only an unsaid one
 * consults the desktop, where a non-empty setting means calm.
 */
#include "app/pace_choice.h"

#include "host/reduced_motion.h"

namespace app {

machine::Pace choose_pace(PaceAsked asked, std::string (*desktop_setting)(), std::FILE* said_to) {
  switch (asked) {
    case PaceAsked::calm:
      return machine::Pace::calm;
    case PaceAsked::full:
      return machine::Pace::full;
    case PaceAsked::unsaid:
      break;
  }
  const std::string setting = desktop_setting();
  if (setting.empty()) {
    return machine::Pace::full;
  }
  // A null said_to keeps the choice silent without changing it.
  if (said_to != nullptr) {
    std::fprintf(said_to, "kestra1: %s: running calm, at half the pace; --full-pace for its own\n",
                 setting.c_str());
  }
  return machine::Pace::calm;
}

machine::Pace choose_pace(PaceAsked asked) {
  return choose_pace(asked, host::reduced_motion_setting, stderr);
}

}  // namespace app
