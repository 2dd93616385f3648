// The QML module the Plasma wallpaper's package imports: kestra1.wallpaper
// 1.0, whose one type is the picture, running the program.
#include <QQmlEngine>
#include <QQmlExtensionPlugin>

#include "animation/animation.h"
#include "front_ends/plasma/wallpaper_item.h"

namespace app {

class WallpaperPlugin final : public QQmlExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

 public:
  void registerTypes(const char* uri) override {
    front_ends::plasma::WallpaperItem::set_program(
        machine::Program{animation::clear_program_variables, animation::run_animation});
    qmlRegisterType<front_ends::plasma::WallpaperItem>(uri, 1, 0, "Kestra1Picture");
  }
};

}  // namespace app

#include "plasma_wallpaper_plugin.moc"
