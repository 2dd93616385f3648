/*
 * Hands the plasma program to WallpaperItem before registering that type, so QML cannot create a
 * picture with no program to run.
 */
#include "app/plasma_wallpaper_plugin.h"

#include <QQmlEngine>

#include "animation/animation.h"
#include "front_ends/plasma/wallpaper_item.h"

namespace app {

void WallpaperPlugin::registerTypes(const char* uri) {
  front_ends::plasma::WallpaperItem::set_program(
      machine::Program{animation::clear_program_variables, animation::run_animation});
  qmlRegisterType<front_ends::plasma::WallpaperItem>(uri, 1, 0, "Kestra1Picture");
}

}  // namespace app
