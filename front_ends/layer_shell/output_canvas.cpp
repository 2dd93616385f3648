/*
 * Picks the size of an output's buffer and draws the picture into it. set_size must come before
 * clear and draw, since it fixes the rows cleared, the picture's rectangle and the scaler's maps.
 * The pitch is given with each call, so rows may be longer than the pixels in them.
 */
#include "front_ends/layer_shell/output_canvas.h"

#include <cstddef>
#include <cstring>

namespace front_ends::layer_shell {

BufferPlan buffer_plan(const OutputScale& output) {
  const PixelSize whole{output.surface.width * output.whole_scale,
                        output.surface.height * output.whole_scale};
  if (!output.viewporter || output.surface.width <= 0 || output.surface.height <= 0) {
    return {whole, output.whole_scale, false};
  }
  if (output.fractional_120ths > 0) {
    // Rounded half up, as the protocol asks.
    const auto scaled = [&output](int side) {
      // Widened before the multiplication so that the product cannot overflow an int. Adding 60,
      // half of 120, does the rounding: side 1281 at 180 gives 230640 / 120 = 1922, for an exact
      // 1921.5.
      return static_cast<int>((static_cast<long long>(side) * output.fractional_120ths + 60) / 120);
    };
    const PixelSize buffer{scaled(output.surface.width), scaled(output.surface.height)};
    if (buffer == output.surface) {
      return {buffer, 1, false};
    }
    return {buffer, 1, true};
  }
  if (output.mode.width <= 0 || output.mode.height <= 0 || whole == output.mode) {
    return {whole, output.whole_scale, false};
  }
  return {output.mode, 1, true};
}

void OutputCanvas::set_size(PixelSize buffer, picture::Placement placement) {
  size_ = buffer;
  const PixelRect placed = picture::place_picture(buffer, placement).picture;
  const picture::ShownPart shown = picture::shown_part(buffer, placed);
  picture_ = shown.on_output;
  // The scaler takes the size of the whole placed picture and, apart from it, the part that shows,
  // so cropping at the buffer's edges leaves the scale alone.
  scaler_.set_size({placed.width, placed.height}, shown.of_picture);
}

void OutputCanvas::clear(std::uint8_t* pixels, int pitch_bytes) const {
  // XRGB8888's black is all zero bits.
  const auto row_bytes = static_cast<std::size_t>(size_.width) * bytes_per_pixel;
  for (int y = 0; y < size_.height; ++y) {
    std::memset(pixels + static_cast<std::ptrdiff_t>(y) * pitch_bytes, 0, row_bytes);
  }
}

void OutputCanvas::draw(const machine::FrameView& view, std::uint8_t* pixels, int pitch_bytes) {
  if (picture_.width == 0) {
    return;
  }
  scaler_.expand_palette(*view.dac, xrgb8888_layout);
  scaler_.draw(view.frame_memory,
               pixels + static_cast<std::ptrdiff_t>(picture_.y) * pitch_bytes +
                   static_cast<std::ptrdiff_t>(picture_.x) * bytes_per_pixel,
               pitch_bytes);
}

}  // namespace front_ends::layer_shell
