/*
 * Counts refreshes, saves the wanted ones as PNG files, a GIF or both, and delivers Esc once the
 * last is reached or a write fails. prepare() comes before the first refresh(), since it opens the
 * GIF, and close_display() finishes the GIF only if all wanted frames were written.
 */
#include "machine/capture/capture.h"

#include <cstdio>

namespace machine::capture {

namespace {
constexpr std::uint8_t esc_make_code = 0x01;
constexpr std::uint8_t no_key = 0x00;
}  // namespace

// Padded to five digits, so that names sort in frame order: frame 42 gives /frame-00042.png.
std::string png_frame_path(const std::string& folder, long frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%05ld.png", frame);
  return folder + name;
}

Capture::Capture(FrameList frames, std::string png_folder, std::string gif_path)
    : frames_(std::move(frames)), png_folder_(std::move(png_folder)), wanted_(frames_.count()) {
  if (!gif_path.empty()) {
    gif_ = std::make_unique<GifWriter>(std::move(gif_path));
  }
}

bool Capture::prepare(std::string* error) {
  if (!png_folder_.empty() && !check_output_folder(png_folder_, error)) {
    return false;
  }
  return gif_ == nullptr || gif_->open(error);
}

bool Capture::refresh(const FrameView& view, KeyboardController& keyboard) {
  ++frame_;
  if (error_.empty() && frames_.contains(frame_)) {
    bool written = true;
    if (!png_folder_.empty()) {
      written = write_png(png_frame_path(png_folder_, frame_), view, &error_);
    }
    if (written && gif_ != nullptr) {
      written = gif_->add_frame(view, gif_delay_centiseconds, &error_);
    }
    if (written) {
      ++frames_written_;
    }
  }
  // From then on Esc is delivered at each further refresh, not just once.
  keyboard.deliver(frame_ >= frames_.last() || !error_.empty() ? esc_make_code : no_key);
  return true;
}

void Capture::close_display() {
  if (gif_ != nullptr && error_.empty() && frames_written_ == wanted_) {
    gif_->finish(&error_);
  }
  // Otherwise the writer's destructor removes the unfinished file.
}

}  // namespace machine::capture
