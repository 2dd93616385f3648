// kestra1-icon: turns a frame written by kestra1-capture into a square
// application icon of one size, for the icon theme folders the desktop entry
// looks in. A build tool only; it is not installed.
//
// The icon is the largest centred square of the frame, resampled by area:
// each icon pixel is the average of the frame area it covers, so small sizes
// keep the colours of the bands instead of picking single pixels.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int channels = 3;
constexpr int smallest_size = 1;
constexpr int largest_size = 1024;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<double> rgb;  // row-major, channels per pixel

  [[nodiscard]] double at(int x, int y, int channel) const {
    return rgb[(static_cast<std::size_t>(y) * width + x) * channels + channel];
  }
};

bool read_rgb(const std::string& path, Picture* picture, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    *error = "cannot read " + path + ": " + image.message;
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
    *error = "cannot read " + path + ": " + image.message;
    png_image_free(&image);
    return false;
  }
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->rgb.assign(bytes.begin(), bytes.end());
  return true;
}

// Source pixels [first, first + count) of one axis and how much of each one an
// output pixel covers, in source pixels.
struct Span {
  int first = 0;
  std::vector<double> cover;
};

// Splits `source_length` pixels starting at `offset` into `output_length`
// equal parts.
std::vector<Span> spans_for(int offset, int source_length, int output_length) {
  std::vector<Span> spans(output_length);
  const double step = static_cast<double>(source_length) / output_length;
  for (int out = 0; out < output_length; ++out) {
    const double begin = out * step;
    const double end = (out + 1) * step;
    const int first = static_cast<int>(std::floor(begin));
    const int last = std::min(static_cast<int>(std::ceil(end)), source_length);
    spans[out].first = offset + first;
    for (int source = first; source < last; ++source) {
      const double covered = std::min<double>(end, source + 1) - std::max<double>(begin, source);
      spans[out].cover.push_back(covered / step);
    }
  }
  return spans;
}

Picture centred_square(const Picture& frame, int size) {
  const int side = std::min(frame.width, frame.height);
  const std::vector<Span> columns = spans_for((frame.width - side) / 2, side, size);
  const std::vector<Span> rows = spans_for((frame.height - side) / 2, side, size);
  Picture icon{size, size, std::vector<double>(static_cast<std::size_t>(size) * size * channels)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      for (int channel = 0; channel < channels; ++channel) {
        double sum = 0.0;
        for (std::size_t dy = 0; dy < rows[y].cover.size(); ++dy) {
          for (std::size_t dx = 0; dx < columns[x].cover.size(); ++dx) {
            sum += rows[y].cover[dy] * columns[x].cover[dx] *
                   frame.at(columns[x].first + static_cast<int>(dx),
                            rows[y].first + static_cast<int>(dy), channel);
          }
        }
        icon.rgb[(static_cast<std::size_t>(y) * size + x) * channels + channel] = sum;
      }
    }
  }
  return icon;
}

bool write_rgb(const std::string& path, const Picture& picture, std::string* error) {
  std::vector<png_byte> bytes(picture.rgb.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<png_byte>(std::lround(std::clamp(picture.rgb[i], 0.0, 255.0)));
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
    *error = "cannot write " + path + ": " + image.message;
    return false;
  }
  return true;
}

int fail(const std::string& problem) {
  std::fprintf(stderr, "kestra1-icon: %s\n", problem.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    return fail("usage: kestra1-icon FRAME.png SIZE ICON.png");
  }
  char* size_end = nullptr;
  const long size = std::strtol(argv[2], &size_end, 10);
  if (*argv[2] == '\0' || *size_end != '\0' || size < smallest_size || size > largest_size) {
    return fail(std::string("icon size '") + argv[2] + "' is not a number from 1 to 1024");
  }
  std::string error;
  Picture frame;
  if (!read_rgb(argv[1], &frame, &error)) {
    return fail(error);
  }
  if (!write_rgb(argv[3], centred_square(frame, static_cast<int>(size)), &error)) {
    return fail(error);
  }
  return 0;
}
