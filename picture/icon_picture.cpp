/*
 * Averages in two passes: first each axis is cut into weighted spans, then every output pixel sums
 * its source bytes, each weighted by its row cover times its column cover. Because the axes are
 * independent, the spans are worked out once per row and column and reused for all three channels.
 */
#include "picture/icon_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace picture {

namespace {

constexpr int channels = 3;

// Source pixels [first, first + count) of one axis and how much of each one
// an output pixel covers, in source pixels.
struct Span {
  int first = 0;
  // Divided by the span's length, so one span's entries add up to 1, apart from rounding.
  std::vector<double> cover;
};

// Splits `source_length` pixels starting at `offset` into `output_length`
// equal parts.
std::vector<Span> spans_for(int offset, int source_length, int output_length) {
  std::vector<Span> spans(static_cast<std::size_t>(output_length));
  // Below 1 when the icon is larger than the square; neighbouring spans then share source pixels.
  // For 5 pixels into 2, step is 2.5 and the covers are 0.4, 0.4, 0.2 and then 0.2, 0.4, 0.4, both
  // using pixel 2.
  const double step = static_cast<double>(source_length) / output_length;
  for (int out = 0; out < output_length; ++out) {
    const double begin = out * step;
    const double end = (out + 1) * step;
    const int first = static_cast<int>(std::floor(begin));
    // The product may round to just above source_length, and ceil would then reach a pixel past
    // the square.
    const int last = std::min(static_cast<int>(std::ceil(end)), source_length);
    Span& span = spans[static_cast<std::size_t>(out)];
    span.first = offset + first;
    for (int source = first; source < last; ++source) {
      const double covered = std::min<double>(end, source + 1) - std::max<double>(begin, source);
      span.cover.push_back(covered / step);
    }
  }
  return spans;
}

}  // namespace

std::vector<std::uint8_t> centred_square_icon(const std::uint8_t* rgb, int width, int height,
                                              int size) {
  // An odd surplus leaves its extra pixel at the right or bottom.
  const int side = std::min(width, height);
  const std::vector<Span> columns = spans_for((width - side) / 2, side, size);
  const std::vector<Span> rows = spans_for((height - side) / 2, side, size);
  std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * size * channels);
  for (int y = 0; y < size; ++y) {
    const Span& row = rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < size; ++x) {
      const Span& column = columns[static_cast<std::size_t>(x)];
      for (int channel = 0; channel < channels; ++channel) {
        double sum = 0.0;
        for (std::size_t dy = 0; dy < row.cover.size(); ++dy) {
          for (std::size_t dx = 0; dx < column.cover.size(); ++dx) {
            const std::size_t at =
                (static_cast<std::size_t>(row.first + static_cast<int>(dy)) * width +
                 static_cast<std::size_t>(column.first + static_cast<int>(dx))) *
                    channels +
                channel;
            // The weights already total 1, so no division follows.
            sum += row.cover[dy] * column.cover[dx] * rgb[at];
          }
        }
        // Rounds to nearest, 254.6 to 255, where the cast alone would drop the fraction.
        icon[(static_cast<std::size_t>(y) * size + x) * channels + channel] =
            static_cast<std::uint8_t>(std::lround(std::clamp(sum, 0.0, 255.0)));
      }
    }
  }
  return icon;
}

}  // namespace picture
