// The QML module the Plasma wallpaper's package imports: kestra1.wallpaper
// 1.0, whose one type is the picture, running the program.
#pragma once

#include <QQmlExtensionPlugin>

namespace app {

class WallpaperPlugin final : public QQmlExtensionPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

 public:
  void registerTypes(const char* uri) override;
};

}  // namespace app
