// Frames as picture files: an indexed PNG per frame, or one looping GIF.
// Each goes through an OutputFile, so a failure leaves no partial file and
// a link, a FIFO or a device stays what it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "machine/capture/output_file.h"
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
  ~GifWriter();  // removes the unfinished file unless finish() succeeded

  // Checks and opens the target before any frame is made.
  bool open(std::string* error);
  bool add_frame(const FrameView& view, int delay_centiseconds, std::string* error);
  bool finish(std::string* error);

 private:
  struct State;
  std::string path_;
  OutputFile output_;
  std::unique_ptr<State> state_;
};

}  // namespace machine::capture
