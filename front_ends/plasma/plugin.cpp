// The QML module the wallpaper's package imports: kestra1.wallpaper 1.0,
// whose one type is the picture.
#include <QQmlEngine>
#include <QQmlExtensionPlugin>

#include "front_ends/plasma/wallpaper_item.h"

namespace front_ends::plasma {

class WallpaperPlugin final : public QQmlExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

 public:
  void registerTypes(const char* uri) override {
    qmlRegisterType<WallpaperItem>(uri, 1, 0, "Kestra1Picture");
  }
};

}  // namespace front_ends::plasma

#include "plugin.moc"
