#include "front_ends/plasma/wallpaper_item.h"

#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <algorithm>
#include <cmath>

#include "front_ends/plasma/wallpaper_pacing.h"
#include "host/monotonic_clock.h"

namespace front_ends::plasma {
namespace {

// What every wallpaper of the process shares: one program, so one pace.
struct Shared {
  host::MonotonicClock clock;
  WallpaperPacing pacing{clock};
  machine::Program program{};
  int items = 0;
};

Shared& shared() {
  static Shared state;
  return state;
}

// QImage::Format_RGB32: 0xffRRGGBB.
constexpr picture::PixelLayout image_layout{16, 8, 0, 0xFF000000U};

}  // namespace

WallpaperItem::WallpaperItem(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  ++shared().items;
}

WallpaperItem::~WallpaperItem() {
  if (--shared().items == 0) {
    // The last wallpaper gone (another chosen): the program ends with it.
    shared_program().stop();
  }
}

void WallpaperItem::set_program(const machine::Program& program) {
  shared().program = program;
}

void WallpaperItem::set_scaling(const QString& name) {
  if (name == scaling_name_) {
    return;
  }
  scaling_name_ = name;
  scaling_ = scaling_named(name.toStdString()).value_or(Scaling::fit);
  emit scaling_changed();
  update();
}

void WallpaperItem::set_calm(bool calm) {
  if (calm == calm_) {
    return;
  }
  calm_ = calm;
  shared().pacing.set_pace(calm ? Pace::calm : Pace::full);
  emit calm_changed();
}

bool WallpaperItem::seen() const {
  return isVisible() && window_ != nullptr && window_->isExposed() && width() > 0 && height() > 0;
}

void WallpaperItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) {
    attach_to_window(value.window);
  } else if (change == ItemVisibleHasChanged && value.boolValue) {
    update();
  }
  QQuickItem::itemChange(change, value);
}

void WallpaperItem::geometryChanged(const QRectF& new_geometry, const QRectF& old_geometry) {
  QQuickItem::geometryChanged(new_geometry, old_geometry);
  update();
}

void WallpaperItem::attach_to_window(QQuickWindow* window) {
  if (window_ != nullptr) {
    disconnect(window_, nullptr, this, nullptr);
  }
  window_ = window;
  if (window == nullptr) {
    return;
  }
  // Each of the window's frames chooses the frame to show in it...
  connect(window, &QQuickWindow::afterAnimating, this, &WallpaperItem::choose_frame);
  // ...and each frame drawn asks for the next one: none while the window
  // draws none.
  connect(
      window, &QQuickWindow::frameSwapped, this,
      [this] {
        if (seen()) {
          update();
        }
      },
      Qt::QueuedConnection);
}

void WallpaperItem::choose_frame() {
  if (!seen()) {
    return;
  }
  ProgramRunner& program = shared_program();
  program.start(shared().program);
  const std::int64_t frame = shared().pacing.frame_to_show();
  // One frame ahead, ready for the window's next frame.
  program.allow_up_to(frame + 1);
  if (frame != frame_to_show_ || scaling_to_draw_ != scaling_) {
    frame_to_show_ = frame;
    scaling_to_draw_ = scaling_;
  }
  update();
}

QSGNode* WallpaperItem::updatePaintNode(QSGNode* old_node, UpdatePaintNodeData* /*data*/) {
  auto* background = static_cast<QSGSimpleRectNode*>(old_node);
  if (width() <= 0 || height() <= 0 || window_ == nullptr) {
    delete background;
    return nullptr;
  }
  if (background == nullptr) {
    background = new QSGSimpleRectNode(boundingRect(), Qt::black);
  }
  background->setRect(boundingRect());

  // In the screen's own pixels, so that the picture's pixels are the
  // screen's.
  const qreal ratio = window_->effectiveDevicePixelRatio();
  const picture::PixelSize screen{static_cast<int>(std::lround(width() * ratio)),
                                  static_cast<int>(std::lround(height() * ratio))};
  const picture::PixelRect rect = wallpaper_rect(screen, scaling_to_draw_);
  const bool new_size = rect.width != drawn_rect_.width || rect.height != drawn_rect_.height;
  if (new_size) {
    scaler_.set_size({rect.width, rect.height}, picture::Scaling::sharp);
    picture_ = QImage(rect.width, rect.height, QImage::Format_RGB32);
  }
  const bool have_frame = shared_program().copy_frame(frame_to_show_, frame_);
  bool new_picture = false;
  if (!have_frame) {
    // The program's first frame is on its way: black until it comes.
    return background;
  }
  auto* picture_node = static_cast<QSGSimpleTextureNode*>(background->firstChild());
  if (picture_node == nullptr) {
    // A texture node is drawn only once it has a texture.
    picture_node = new QSGSimpleTextureNode;
    picture_node->setOwnsTexture(true);
    picture_node->setFiltering(QSGTexture::Nearest);
    background->appendChildNode(picture_node);
    new_picture = true;
  }
  if (new_picture || new_size || frame_.number != drawn_frame_) {
    scaler_.expand_palette(frame_.dac, image_layout);
    scaler_.draw(frame_.frame_memory.data(), picture_.bits(),
                 static_cast<int>(picture_.bytesPerLine()));
    QSGTexture* texture = window_->createTextureFromImage(picture_, QQuickWindow::TextureIsOpaque);
    texture->setFiltering(QSGTexture::Nearest);
    picture_node->setTexture(texture);
    drawn_frame_ = frame_.number;
  }
  drawn_rect_ = rect;
  // Only the part on the screen: fill's overhang is cut off.
  const int left = std::max(rect.x, 0);
  const int top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.width, screen.width);
  const int bottom = std::min(rect.y + rect.height, screen.height);
  picture_node->setRect(
      QRectF(left / ratio, top / ratio, (right - left) / ratio, (bottom - top) / ratio));
  picture_node->setSourceRect(QRectF(left - rect.x, top - rect.y, right - left, bottom - top));
  return background;
}

}  // namespace front_ends::plasma
