// The window's own framebuffer as a presenter: where a GPU would only be
// emulated, the picture is scaled on the processor straight into the
// display server's shared memory, several times cheaper. It is scaled to
// the nearest pixel: the sharp way costs up to 1.26 times the
// processor time (960 x 720: 1.16, fullscreen at 1280 x 960: 1.26).
#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "front_ends/window/presenter.h"
#include "picture/frame_scaler.h"
#include "picture/picture_geometry.h"

namespace front_ends::window {

namespace {

picture::PixelLayout layout_of(const SDL_PixelFormat& format) {
  return picture::PixelLayout{format.Rshift, format.Gshift, format.Bshift, format.Amask};
}

bool holds_8_bit_channels_in_32_bits(const SDL_PixelFormat& format) {
  return format.BytesPerPixel == 4 && format.Rloss == 0 && format.Gloss == 0 && format.Bloss == 0;
}

class FramebufferPresenter final : public Presenter {
 public:
  FramebufferPresenter(SDL_Window* window, PictureRooms rooms, picture::Placement placement)
      : window_(window), rooms_(std::move(rooms)), placement_(placement) {}
  ~FramebufferPresenter() override { free_staging(); }
  FramebufferPresenter(const FramebufferPresenter&) = delete;
  FramebufferPresenter& operator=(const FramebufferPresenter&) = delete;

  bool draw(const machine::FrameView& view) override;
  void present() override;
  void window_changed(WindowChange change) override {
    if (change == WindowChange::size) {
      geometry_stale_ = true;
    } else if (change == WindowChange::exposure) {
      whole_window_changed_ = true;
    }
  }

 private:
  bool lay_out();
  void free_staging() {
    if (staging_ != nullptr) {
      SDL_FreeSurface(staging_);
      staging_ = nullptr;
    }
  }
  [[nodiscard]] SDL_Surface* target() const { return staging_ != nullptr ? staging_ : surface_; }

  SDL_Window* window_;
  PictureRooms rooms_;
  picture::Placement placement_;
  SDL_Surface* surface_ = nullptr;  // the window's, and gone with a resize
  SDL_Surface* staging_ = nullptr;  // when the framebuffer is not 8 bits a channel
  picture::PixelLayout layout_;
  bool geometry_stale_ = true;
  bool whole_window_changed_ = true;
  // One picture a room (the part of it the room shows), each with its
  // scaler, and the rectangles sent.
  std::vector<picture::PixelRect> pictures_;
  std::vector<picture::FrameScaler> scalers_;
  std::vector<SDL_Rect> shown_;
};

bool FramebufferPresenter::lay_out() {
  // A resized window has a new framebuffer.
  surface_ = SDL_GetWindowSurface(window_);
  if (surface_ == nullptr) {
    return false;
  }
  free_staging();
  if (!holds_8_bit_channels_in_32_bits(*surface_->format)) {
    staging_ =
        SDL_CreateRGBSurfaceWithFormat(0, surface_->w, surface_->h, 32, SDL_PIXELFORMAT_XRGB8888);
    if (staging_ == nullptr) {
      return false;
    }
  }
  layout_ = layout_of(*target()->format);
  const picture::PixelSize drawable{surface_->w, surface_->h};
  const std::vector<picture::PixelRect> rooms =
      rooms_ ? rooms_(drawable)
             : std::vector<picture::PixelRect>{{0, 0, drawable.width, drawable.height}};
  pictures_.clear();
  shown_.clear();
  for (const picture::PixelRect& room : rooms) {
    // A room is kept within the drawable area, whatever the monitors say.
    const int left = std::max(room.x, 0);
    const int top = std::max(room.y, 0);
    const int right = std::min(room.x + room.width, drawable.width);
    const int bottom = std::min(room.y + room.height, drawable.height);
    const picture::PixelSize size{right - left, bottom - top};
    const picture::PixelRect placed = picture::place_picture(size, placement_).picture;
    const picture::ShownPart part = picture::shown_part(size, placed);
    if (part.on_output.width > 0 && part.on_output.height > 0) {
      const picture::PixelRect& shown = part.on_output;
      pictures_.push_back({left + shown.x, top + shown.y, shown.width, shown.height});
      shown_.push_back(SDL_Rect{pictures_.back().x, pictures_.back().y, shown.width, shown.height});
      scalers_.resize(pictures_.size());
      scalers_.back().set_size({placed.width, placed.height}, part.of_picture);
    }
  }
  scalers_.resize(pictures_.size());
  SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
  whole_window_changed_ = true;
  geometry_stale_ = false;
  return true;
}

bool FramebufferPresenter::draw(const machine::FrameView& view) {
  if (geometry_stale_ && !lay_out()) {
    return false;
  }
  if (pictures_.empty()) {
    return true;
  }
  SDL_Surface* drawn = target();
  if (SDL_MUSTLOCK(drawn) && SDL_LockSurface(drawn) != 0) {
    return false;
  }
  for (std::size_t i = 0; i < pictures_.size(); ++i) {
    const picture::PixelRect& picture = pictures_[i];
    scalers_[i].expand_palette(*view.dac, layout_);
    auto* pixels = static_cast<std::uint8_t*>(drawn->pixels) +
                   static_cast<std::ptrdiff_t>(picture.y) * drawn->pitch +
                   static_cast<std::ptrdiff_t>(picture.x) * 4;
    scalers_[i].draw(view.frame_memory, pixels, drawn->pitch);
  }
  if (SDL_MUSTLOCK(drawn)) {
    SDL_UnlockSurface(drawn);
  }
  if (staging_ != nullptr) {
    for (const SDL_Rect& area : shown_) {
      SDL_Rect from = area;
      SDL_Rect to = area;
      SDL_BlitSurface(staging_, &from, surface_, &to);
    }
  }
  return true;
}

void FramebufferPresenter::present() {
  if (whole_window_changed_) {
    if (SDL_UpdateWindowSurface(window_) == 0) {
      whole_window_changed_ = false;
    }
    return;
  }
  // The black around the pictures is already there.
  if (!shown_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, shown_.data(), static_cast<int>(shown_.size()));
  }
}

}  // namespace

std::unique_ptr<Presenter> make_framebuffer_presenter(SDL_Window* window, PictureRooms rooms,
                                                      picture::Placement placement) {
  if (SDL_GetWindowSurface(window) == nullptr) {
    return nullptr;
  }
  return std::make_unique<FramebufferPresenter>(window, std::move(rooms), placement);
}

}  // namespace front_ends::window
