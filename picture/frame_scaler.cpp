#include "picture/frame_scaler.h"

#include <cstring>

namespace picture {

namespace {

// Two host pixels mixed, each 8-bit channel on its own: two channels at a
// time in 16-bit lanes, rounded. Equal pixels come out unchanged.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t next_weight) {
  constexpr std::uint32_t lanes = 0x00FF00FFU;
  constexpr std::uint32_t half = 0x00800080U;
  const std::uint32_t weight = scale_weight_one - next_weight;
  const std::uint32_t low = ((a & lanes) * weight + (b & lanes) * next_weight + half) >> 8 & lanes;
  const std::uint32_t high =
      ((a >> 8 & lanes) * weight + (b >> 8 & lanes) * next_weight + half) & ~lanes;
  return low | high;
}

// The same over whole rows, byte by byte, which compilers turn into
// vector code.
void mix_rows(const std::uint32_t* a, const std::uint32_t* b, unsigned next_weight, int pixels,
              std::uint8_t* out) {
  const auto* a_bytes = reinterpret_cast<const std::uint8_t*>(a);
  const auto* b_bytes = reinterpret_cast<const std::uint8_t*>(b);
  const unsigned weight = scale_weight_one - next_weight;
  const int bytes = pixels * 4;
  for (int i = 0; i < bytes; ++i) {
    out[i] = static_cast<std::uint8_t>((a_bytes[i] * weight + b_bytes[i] * next_weight + 128) >> 8);
  }
}

}  // namespace

std::vector<ScaleStep> scale_steps(int target_pixels, int source_pixels, Scaling scaling) {
  std::vector<ScaleStep> steps(static_cast<std::size_t>(target_pixels));
  const int times =
      scaling == Scaling::sharp ? whole_magnification(target_pixels, source_pixels) : 1;
  if (times == 1 || times * source_pixels == target_pixels) {
    // Repeats only: the frame pixel whose span holds the target pixel's centre.
    for (int i = 0; i < target_pixels; ++i) {
      const long centre_times_two_n = static_cast<long>(2 * i + 1) * source_pixels;
      steps[static_cast<std::size_t>(i)].source =
          static_cast<std::uint16_t>(centre_times_two_n / (2L * target_pixels));
    }
    return steps;
  }
  // Interpolation between the centres of the repeated pixels, as a GPU's
  // linear filter does it: target pixel i samples the repeated picture at
  // t = (i + 1/2) * magnified / target - 1/2, kept here as 2 * target * t.
  const long magnified = static_cast<long>(times) * source_pixels;
  const long per_pixel = 2L * target_pixels;
  for (int i = 0; i < target_pixels; ++i) {
    ScaleStep& step = steps[static_cast<std::size_t>(i)];
    const long position = (2L * i + 1) * magnified - target_pixels;
    if (position < 0) {
      continue;  // before the first centre: the first pixel
    }
    const long left = position / per_pixel;
    if (left >= magnified - 1) {
      step.source = static_cast<std::uint16_t>(source_pixels - 1);
      continue;
    }
    step.source = static_cast<std::uint16_t>(left / times);
    if (left % times != times - 1) {
      continue;  // between two repeats of the same pixel
    }
    const long weight = ((position % per_pixel) * scale_weight_one + per_pixel / 2) / per_pixel;
    if (weight == scale_weight_one) {
      step.source = static_cast<std::uint16_t>(step.source + 1);
    } else {
      step.next_weight = static_cast<std::uint16_t>(weight);
    }
  }
  return steps;
}

void FrameScaler::set_size(PixelSize picture, Scaling scaling) {
  set_size(picture, {0, 0, picture.width, picture.height}, scaling);
}

void FrameScaler::set_size(PixelSize picture, const PixelRect& shown, Scaling scaling) {
  size_ = {shown.width, shown.height};
  // The whole picture's steps, then the part's: made once per size, so
  // the draw's loops stay what they are.
  const auto part = [](std::vector<ScaleStep> steps, int first, int count) {
    steps.erase(steps.begin(), steps.begin() + first);
    steps.resize(static_cast<std::size_t>(count));
    return steps;
  };
  columns_ = part(scale_steps(picture.width, machine::frame_width, scaling), shown.x, shown.width);
  rows_ = part(scale_steps(picture.height, machine::frame_height, scaling), shown.y, shown.height);
  mixed_columns_.clear();
  column_source_.resize(columns_.size());
  const PixelSize drawn = size_;
  for (int i = 0; i < drawn.width; ++i) {
    const ScaleStep step = columns_[static_cast<std::size_t>(i)];
    column_source_[static_cast<std::size_t>(i)] = step.source;
    if (step.next_weight != 0) {
      mixed_columns_.push_back(static_cast<std::uint16_t>(i));
    }
  }
  first_whole_row_.assign(machine::frame_height, -1);
  for (int j = drawn.height - 1; j >= 0; --j) {
    const ScaleStep step = rows_[static_cast<std::size_t>(j)];
    if (step.next_weight == 0) {
      first_whole_row_[step.source] = j;
    }
  }
  for (std::vector<std::uint32_t>& spare : spare_rows_) {
    spare.assign(static_cast<std::size_t>(drawn.width), 0);
  }
}

void FrameScaler::expand_palette(const machine::Dac& dac, const PixelLayout& layout) {
  for (int i = 0; i < machine::dac_entries; ++i) {
    const machine::DisplayColour c = display_colour(dac[static_cast<std::size_t>(i)]);
    colours_[static_cast<std::size_t>(i)] =
        layout.fixed_bits | static_cast<std::uint32_t>(c.red) << layout.red_shift |
        static_cast<std::uint32_t>(c.green) << layout.green_shift |
        static_cast<std::uint32_t>(c.blue) << layout.blue_shift;
  }
}

void FrameScaler::scale_row(const std::uint8_t* frame_memory, int source_row,
                            std::uint32_t* out) const {
  const std::uint8_t* source =
      frame_memory + static_cast<std::ptrdiff_t>(source_row) * machine::frame_width;
  const std::uint32_t* colours = colours_.data();
  const std::uint16_t* sources = column_source_.data();
  const int width = size_.width;
  for (int i = 0; i < width; ++i) {
    out[i] = colours[source[sources[i]]];
  }
  const ScaleStep* columns = columns_.data();
  for (const std::uint16_t i : mixed_columns_) {
    const ScaleStep step = columns[i];
    out[i] = mix(colours[source[step.source]], colours[source[step.source + 1]], step.next_weight);
  }
}

void FrameScaler::draw(const std::uint8_t* frame_memory, std::uint8_t* target, int pitch_bytes) {
  const auto row_at = [target, pitch_bytes](int j) {
    return reinterpret_cast<std::uint32_t*>(target + static_cast<std::ptrdiff_t>(j) * pitch_bytes);
  };
  const auto row_bytes = static_cast<std::size_t>(size_.width) * sizeof(std::uint32_t);
  // Where the last two frame rows scaled are: the one a target row shows
  // and, past a mixed row, the next.
  int scaled_source = -1;
  const std::uint32_t* scaled = nullptr;
  int next_source = -1;
  const std::uint32_t* next = nullptr;
  for (int j = 0; j < size_.height; ++j) {
    const ScaleStep step = rows_[static_cast<std::size_t>(j)];
    std::uint32_t* row = row_at(j);
    if (step.source == next_source) {
      scaled_source = next_source;
      scaled = next;
      next_source = -1;
    }
    if (step.source != scaled_source) {
      std::uint32_t* to = step.next_weight == 0 ? row : spare_rows_[0].data();
      scale_row(frame_memory, step.source, to);
      scaled_source = step.source;
      scaled = to;
    }
    if (step.next_weight == 0) {
      if (scaled != row) {
        // A copy of the row above, which is in the cache.
        std::memcpy(row, scaled, row_bytes);
        scaled = row;
      }
      continue;
    }
    const int below = step.source + 1;
    if (next_source != below) {
      const int ahead = first_whole_row_[static_cast<std::size_t>(below)];
      std::uint32_t* to = ahead > j ? row_at(ahead) : spare_rows_[1].data();
      scale_row(frame_memory, below, to);
      next_source = below;
      next = to;
    }
    mix_rows(scaled, next, step.next_weight, size_.width, reinterpret_cast<std::uint8_t*>(row));
  }
}

}  // namespace picture
