// SDL's renderer as a presenter.
#include <SDL.h>

#include <cstdlib>
#include <string_view>

#include "front_ends/window/presenter.h"
#include "front_ends/window/video_driver.h"
#include "picture/frame_scaler.h"
#include "picture/picture_geometry.h"

namespace front_ends::window {

namespace {

// Whether the renderer's OpenGL is a rasteriser on the processor, which is
// where a Wayland window without a GPU ends up.
bool renderer_draws_on_processor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0) {
    return false;
  }
  const std::string_view name = info.name;
  if (name.substr(0, 6) != "opengl") {
    return false;  // SDL's own software renderer, Direct3D, Metal
  }
  if (gl_forced_to_software()) {
    return true;
  }
  // The renderer's context is current once it is made.
  constexpr unsigned gl_renderer = 0x1F01;
  using GetString = const unsigned char* (*)(unsigned);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) {
    return false;
  }
  const unsigned char* renderer_name = get_string(gl_renderer);
  return renderer_name != nullptr &&
         is_processor_rasteriser(reinterpret_cast<const char*>(renderer_name));
}

class RendererPresenter final : public Presenter {
 public:
  explicit RendererPresenter(SDL_Renderer* renderer)
      : renderer_(renderer), single_pass_(renderer_draws_on_processor(renderer)) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  }
  ~RendererPresenter() override {
    destroy_textures();
    SDL_DestroyRenderer(renderer_);
  }
  RendererPresenter(const RendererPresenter&) = delete;
  RendererPresenter& operator=(const RendererPresenter&) = delete;

  bool draw(const machine::FrameView& view) override;
  void present() override { SDL_RenderPresent(renderer_); }
  void window_changed(WindowChange change) override {
    if (change == WindowChange::device_reset) {
      destroy_textures();
    }
    // An exposure needs nothing: every frame is drawn whole.
    if (change != WindowChange::exposure) {
      geometry_stale_ = true;
    }
  }

 private:
  void destroy_textures();
  bool lay_out();

  SDL_Renderer* renderer_;
  SDL_Texture* frame_texture_ = nullptr;  // 320 x 200, one texel a pixel
  SDL_Texture* magnified_ = nullptr;      // whole multiples of it, crisp
  picture::PixelSize magnified_size_;
  // Where the renderer draws on the processor, the frame goes to the window
  // in one nearest-pixel pass, as the window framebuffer gets it: the
  // smoothed last step would cost a render target and a second pass over
  // the window, which there is about half the processor time.
  bool single_pass_;
  bool geometry_stale_ = true;
  picture::PixelRect picture_;
  bool picture_fills_output_ = false;  // no black around it to draw
  picture::FrameScaler scaler_;
};

void RendererPresenter::destroy_textures() {
  if (magnified_ != nullptr) {
    SDL_DestroyTexture(magnified_);
    magnified_ = nullptr;
  }
  if (frame_texture_ != nullptr) {
    SDL_DestroyTexture(frame_texture_);
    frame_texture_ = nullptr;
  }
  magnified_size_ = {};
}

bool RendererPresenter::lay_out() {
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) {
    return false;
  }
  picture_ = picture::picture_rect({width, height});
  picture_fills_output_ = picture_.width == width && picture_.height == height;
  const picture::PixelSize times = picture::whole_magnification({picture_.width, picture_.height});
  const picture::PixelSize wanted{machine::frame_width * times.width,
                                  machine::frame_height * times.height};
  const bool exact = wanted.width == picture_.width && wanted.height == picture_.height;
  if (wanted != magnified_size_ || exact) {
    if (magnified_ != nullptr) {
      SDL_DestroyTexture(magnified_);
      magnified_ = nullptr;
    }
    magnified_size_ = {};
    // Only the step from the last whole multiple to the window's size is
    // interpolated; at an exact multiple nothing is.
    if (!exact && !single_pass_ && SDL_RenderTargetSupported(renderer_) == SDL_TRUE) {
      magnified_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     wanted.width, wanted.height);
      if (magnified_ != nullptr) {
        SDL_SetTextureScaleMode(magnified_, SDL_ScaleModeLinear);
        magnified_size_ = wanted;
      }
    }
  }
  geometry_stale_ = false;
  return true;
}

bool RendererPresenter::draw(const machine::FrameView& view) {
  if (frame_texture_ == nullptr) {
    frame_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          machine::frame_width, machine::frame_height);
    if (frame_texture_ == nullptr) {
      return false;
    }
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    scaler_.set_size({machine::frame_width, machine::frame_height});
  }
  if (geometry_stale_ && !lay_out()) {
    return false;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(frame_texture_, nullptr, &pixels, &pitch) != 0) {
    return false;
  }
  scaler_.expand_palette(*view.dac, picture::PixelLayout{16, 8, 0, 0xFF000000U});
  scaler_.draw(view.frame_memory, static_cast<std::uint8_t*>(pixels), pitch);
  SDL_UnlockTexture(frame_texture_);

  SDL_Texture* shown = frame_texture_;
  if (magnified_ != nullptr && SDL_SetRenderTarget(renderer_, magnified_) == 0) {
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    shown = magnified_;
  }
  // Where the picture covers every pixel a clear would be one more pass.
  if (!(single_pass_ && picture_fills_output_)) {
    SDL_RenderClear(renderer_);
  }
  if (picture_.width > 0) {
    const SDL_Rect to{picture_.x, picture_.y, picture_.width, picture_.height};
    SDL_RenderCopy(renderer_, shown, nullptr, &to);
  }
  return true;
}

}  // namespace

std::unique_ptr<Presenter> make_renderer_presenter(SDL_Window* window) {
  // The user's SDL_RENDER_DRIVER may name SDL's software renderer.
  const Uint32 flags = std::getenv("SDL_RENDER_DRIVER") != nullptr
                           ? 0U
                           : static_cast<Uint32>(SDL_RENDERER_ACCELERATED);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags);
  if (renderer == nullptr) {
    return nullptr;
  }
  return std::make_unique<RendererPresenter>(renderer);
}

}  // namespace front_ends::window
