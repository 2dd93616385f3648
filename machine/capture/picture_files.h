// Frames as picture files: an indexed PNG per frame, or one looping GIF.
// Each writes to a temporary name beside its target and renames it into
// place only once it is complete, so a failure leaves no partial file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/front_end.h"

namespace machine::capture {

// The DAC as 8-bit RGB triples, the colours a display shows.
using Palette24 = std::array<std::uint8_t, dac_entries * 3>;
Palette24 expand_dac(const Dac& dac);

// Writes an 8-bit indexed 320 x 200 PNG; false with *error set on failure.
bool write_png(const std::string& path, const FrameView& view, std::string* error);

class GifWriter {
 public:
  explicit GifWriter(std::string path);
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;
  ~GifWriter();  // removes the temporary file unless finish() succeeded

  // Checks that the target's folder takes a file before any frame is made.
  bool open(std::string* error);
  bool add_frame(const FrameView& view, int delay_centiseconds, std::string* error);
  bool finish(std::string* error);

 private:
  struct State;
  std::string path_;
  std::string temporary_path_;
  std::unique_ptr<State> state_;
};

// A temporary name in the same folder as path, so that rename is atomic.
std::string temporary_path_for(const std::string& path);

}  // namespace machine::capture
