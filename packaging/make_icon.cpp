// kestra1-icon: turns a frame written by kestra1-capture into a square
// application icon of one size, for the icon theme folders the desktop entry
// looks in. A build tool only; it is not installed.
//
// The icon is the largest centred square of the frame, resampled by area
// (picture/icon_picture.h), as the window's own icon is.
#include <png.h>

#include <cstdint>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "picture/icon_picture.h"

namespace {

constexpr int smallest_size = 1;
constexpr int largest_size = 1024;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // row-major, channels per pixel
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

bool write_rgb(const std::string& path, const Picture& picture, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) == 0) {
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
  const Picture icon{static_cast<int>(size), static_cast<int>(size),
                     picture::centred_square_icon(frame.rgb.data(), frame.width, frame.height,
                                                  static_cast<int>(size))};
  if (!write_rgb(argv[3], icon, &error)) {
    return fail(error);
  }
  return 0;
}
