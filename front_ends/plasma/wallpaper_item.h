// The wallpaper as a Qt Quick item: the program's frames, exact and paced
// on the adapter's grid, drawn into the item at the chosen scaling with
// every pixel of the frame the same size.
//
// The frame is chosen at each of the window's frames on Plasma's own
// thread (afterAnimating), and scaled and handed to the scene graph on the
// render thread (updatePaintNode), which Qt runs while Plasma's thread
// waits. Only a frame that has been drawn asks for the next: a wallpaper
// hidden, or in a window Plasma does not draw (not exposed, or given no
// frames by the compositor) draws nothing, and the program behind it
// computes nothing.
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QString>
#include <cstdint>

#include "front_ends/plasma/program_runner.h"
#include "front_ends/plasma/wallpaper_layout.h"
#include "picture/frame_scaler.h"

namespace front_ends::plasma {

class WallpaperItem : public QQuickItem {
  Q_OBJECT
  // "fit", "fill" or "integer" (wallpaper_layout.h); anything else is fit.
  Q_PROPERTY(QString scaling READ scaling WRITE set_scaling NOTIFY scaling_changed)
  // Each frame held for two refreshes of the grid.
  Q_PROPERTY(bool calm READ calm WRITE set_calm NOTIFY calm_changed)

 public:
  explicit WallpaperItem(QQuickItem* parent = nullptr);
  WallpaperItem(const WallpaperItem&) = delete;
  WallpaperItem& operator=(const WallpaperItem&) = delete;
  ~WallpaperItem() override;

  // The program every wallpaper of the process runs: the module's own
  // (its plugin's registerTypes) says which, before any is made.
  static void set_program(const machine::Program& program);

  [[nodiscard]] QString scaling() const { return scaling_name_; }
  void set_scaling(const QString& name);
  [[nodiscard]] bool calm() const { return calm_; }
  void set_calm(bool calm);

 signals:
  void scaling_changed();
  void calm_changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old_node, UpdatePaintNodeData* data) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChanged(const QRectF& new_geometry, const QRectF& old_geometry) override;

 private:
  void attach_to_window(QQuickWindow* window);
  void choose_frame();
  [[nodiscard]] bool seen() const;

  QString scaling_name_ = QStringLiteral("fit");
  Scaling scaling_ = Scaling::fit;
  bool calm_ = false;
  QQuickWindow* window_ = nullptr;
  // Chosen on Plasma's thread, read on the render thread while it waits.
  std::int64_t frame_to_show_ = 0;
  Scaling scaling_to_draw_ = Scaling::fit;

  // The render thread's own.
  FrameCopy frame_;
  std::int64_t drawn_frame_ = 0;
  picture::PixelRect drawn_rect_;
  picture::FrameScaler scaler_;
  QImage picture_;
};

}  // namespace front_ends::plasma
