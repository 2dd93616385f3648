// A screenshot as the checkers read it: a binary 8-bit PPM (as ImageMagick's
// import writes it), RGB bytes row by row.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

struct PpmImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // The three bytes of pixel (x, y).
  [[nodiscard]] const unsigned char* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(x)) *
                3];
  }
};

inline bool read_ppm(const char* path, PpmImage* image) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int max_value = 0;
  in >> magic >> image->width >> image->height >> max_value;
  in.get();
  if (!in || magic != "P6" || max_value != 255) {
    return false;
  }
  image->rgb.resize(static_cast<std::size_t>(image->width) * image->height * 3);
  in.read(reinterpret_cast<char*>(image->rgb.data()),
          static_cast<std::streamsize>(image->rgb.size()));
  return static_cast<bool>(in);
}

}  // namespace testing_support
