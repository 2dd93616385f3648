// Whether the user's desktop asks programs for less motion, read where it
// can be without a library of the desktop's own: one implementation per
// kind of host (reduced_motion_posix.cpp: GNOME's and KDE's settings;
// reduced_motion_windows.cpp: Windows' client-area animation setting).
#pragma once

#include <string>
#include <string_view>

namespace host {

// The desktop setting that asks for less motion, as a user would name it
// ("GNOME's enable-animations is off"), or empty when none does or none
// can be read.
std::string reduced_motion_setting();

// What the readers make of the settings' text, for the tests.
// A kdeglobals file: its [KDE] group's AnimationDurationFactor is 0.
bool kde_animations_off(std::string_view kdeglobals);
// What `gsettings get org.gnome.desktop.interface enable-animations` wrote.
bool gsettings_animations_off(std::string_view output);

}  // namespace host
