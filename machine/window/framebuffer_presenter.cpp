// The window's own framebuffer as a presenter: where a GPU would only be
// emulated, the picture is scaled on the processor straight into the
// display server's shared memory, several times cheaper.
#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "machine/window/frame_scaler.h"
#include "machine/window/picture_geometry.h"
#include "machine/window/presenter.h"

namespace machine::window {

namespace {

// The alpha mask becomes the fixed bits, making pixels opaque; a format without alpha has a mask
// of 0 and adds nothing.
PixelLayout layout_of(const SDL_PixelFormat& format) {
  return PixelLayout{format.Rshift, format.Gshift, format.Bshift, format.Amask};
}

// The scaler writes four bytes a pixel with whole 8-bit channels. A 5-6-5 format fails on its two
// bytes and needs the staging surface.
bool holds_8_bit_channels_in_32_bits(const SDL_PixelFormat& format) {
  return format.BytesPerPixel == 4 && format.Rloss == 0 && format.Gloss == 0 && format.Bloss == 0;
}

// Window changes only set flags: draw lays out again when the geometry is stale, and present sends
// the whole window when asked. Both flags start true, so the first frame does both.
class FramebufferPresenter final : public Presenter {
 public:
  explicit FramebufferPresenter(SDL_Window* window) : window_(window) {}
  ~FramebufferPresenter() override { free_staging(); }
  FramebufferPresenter(const FramebufferPresenter&) = delete;
  FramebufferPresenter& operator=(const FramebufferPresenter&) = delete;

  bool draw(const FrameView& view) override;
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
  SDL_Surface* surface_ = nullptr;  // the window's, and gone with a resize
  SDL_Surface* staging_ = nullptr;  // when the framebuffer is not 8 bits a channel
  PixelLayout layout_;
  bool geometry_stale_ = true;
  bool whole_window_changed_ = true;
  PixelRect picture_;
  FrameScaler scaler_;
};

// On failure the geometry stays stale, so the next draw tries again.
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
  picture_ = largest_4_3_rect({surface_->w, surface_->h});
  scaler_.set_size({picture_.width, picture_.height});
  // Cleared on the window's surface even when staging is used, since only the picture's rectangle
  // is copied across from there.
  SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
  whole_window_changed_ = true;
  geometry_stale_ = false;
  return true;
}

bool FramebufferPresenter::draw(const FrameView& view) {
  if (geometry_stale_ && !lay_out()) {
    return false;
  }
  // With no room for a picture there is nothing to scale, but the cleared window still counts as
  // drawn and can be presented.
  if (picture_.width == 0) {
    return true;
  }
  SDL_Surface* drawn = target();
  scaler_.expand_palette(*view.dac, layout_);
  if (SDL_MUSTLOCK(drawn) && SDL_LockSurface(drawn) != 0) {
    return false;
  }
  // Rows are a pitch apart, which may exceed the width in bytes. A picture at x 100, y 0 starts
  // 400 bytes in.
  auto* pixels = static_cast<std::uint8_t*>(drawn->pixels) +
                 static_cast<std::ptrdiff_t>(picture_.y) * drawn->pitch +
                 static_cast<std::ptrdiff_t>(picture_.x) * 4;
  scaler_.draw(view.frame_memory, pixels, drawn->pitch);
  if (SDL_MUSTLOCK(drawn)) {
    SDL_UnlockSurface(drawn);
  }
  if (staging_ != nullptr) {
    // The blit writes the clipped rectangle back into its destination argument, hence the separate
    // copy.
    SDL_Rect area{picture_.x, picture_.y, picture_.width, picture_.height};
    SDL_Rect to = area;
    SDL_BlitSurface(staging_, &area, surface_, &to);
  }
  return true;
}

void FramebufferPresenter::present() {
  // The flag is cleared only on success, so a failed update sends the whole window again next
  // time.
  if (whole_window_changed_) {
    if (SDL_UpdateWindowSurface(window_) == 0) {
      whole_window_changed_ = false;
    }
    return;
  }
  // The black around the picture is already there.
  const SDL_Rect area{picture_.x, picture_.y, picture_.width, picture_.height};
  SDL_UpdateWindowSurfaceRects(window_, &area, 1);
}

}  // namespace

// Returns null when the window has no framebuffer to offer. The surface obtained here is not kept;
// the first draw asks for it again.
std::unique_ptr<Presenter> make_framebuffer_presenter(SDL_Window* window) {
  if (SDL_GetWindowSurface(window) == nullptr) {
    return nullptr;
  }
  return std::make_unique<FramebufferPresenter>(window);
}

}  // namespace machine::window
