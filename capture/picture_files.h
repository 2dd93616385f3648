// Frames as picture files: an indexed PNG per frame, or one looping GIF.
// Each frame is encoded on its own, so the pipeline encodes them in
// parallel; the files are written in frame order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/frame_encoder.h"
#include "capture/output_file.h"
#include "machine/front_end.h"

namespace capture {

// The DAC as 8-bit RGB triples, the colours a display shows.
using Palette24 = std::array<std::uint8_t, machine::dac_entries * 3>;
Palette24 expand_dac(const machine::Dac& dac);

std::string png_frame_path(const std::string& folder, long frame);

// FOLDER/frame-NNNNN.png for each frame n. Each still is a finished file
// once written, and stays when a later one fails or a signal ends the run.
class PngFolderEncoder final : public FrameEncoder {
 public:
  explicit PngFolderEncoder(std::string folder) : folder_(std::move(folder)) {}
  // A folder it made and wrote nothing into goes again.
  ~PngFolderEncoder() override;
  // Checks that the folder takes files, before any frame is made, and
  // makes it when the folder it is to be in exists.
  bool open(std::string* error);

  [[nodiscard]] int batch_frames() const override { return 1; }
  [[nodiscard]] EncodedBatch encode(const FrameBatch& batch) const override;
  bool write(EncodedBatch& encoded, std::string* error) override;
  bool finish(std::string* /*error*/) override { return true; }

 private:
  std::string folder_;
  bool made_folder_ = false;
};

// A looping GIF, every frame at the same delay. The first frame's colours
// are the file's; a frame whose colours differ carries its own.
class GifEncoder final : public FrameEncoder {
 public:
  GifEncoder(std::string path, int delay_centiseconds)
      : path_(std::move(path)), delay_centiseconds_(delay_centiseconds) {}
  bool open(std::string* error);

  [[nodiscard]] int batch_frames() const override { return 1; }
  void begin(const CapturedFrame& first) override { global_ = expand_dac(first.dac); }
  [[nodiscard]] EncodedBatch encode(const FrameBatch& batch) const override;
  bool write(EncodedBatch& encoded, std::string* error) override;
  bool finish(std::string* error) override;

 private:
  std::string path_;
  int delay_centiseconds_;
  Palette24 global_{};
  OutputFile file_;
  bool header_written_ = false;
};

}  // namespace capture
