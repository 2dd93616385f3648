// An animated PNG of 8-bit indexed frames at the adapter's refresh rate.
//
// Debian's libpng writes no animation chunks, so the file is put together
// here from the indexed PNG writer's parts: the signature, IHDR, acTL
// (frame count, loop for ever), the palette, then per frame an fcTL (size,
// delay, no disposal) and its pixels (IDAT for the first frame, which is
// also the still picture that viewers without animation show; fdAT after
// it), and IEND. Chunks that belong to the animation carry one running
// sequence number.
//
// Every frame is whole, filtered and deflated as a still is. A frame kept
// as its difference from the one before (the part that changed, drawn
// over it) would save nothing here: from one frame to the next 85% of the
// pixels change, spread over the whole picture (bench/capture/png_measure).
//
// A PNG has one palette, so every frame must have the first frame's
// colours; a frame whose DAC differs fails the output rather than show
// wrong colours. (The program loads its DAC once, before its first frame.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/frame_encoder.h"
#include "capture/output_file.h"
#include "machine/refresh_clock.h"

namespace capture {

class ApngEncoder final : public FrameEncoder {
 public:
  // 70.086 frames a second: the refresh rate to the nearest thousandth of
  // a hertz, as a delay fraction of two 16-bit numbers; calm, twice the
  // delay.
  static constexpr std::uint16_t delay_numerator = 500;
  static constexpr std::uint16_t delay_denominator = 35043;

  ApngEncoder(std::string path, long frame_count, machine::Pace pace = machine::Pace::full)
      : path_(std::move(path)),
        frame_count_(frame_count),
        delay_(static_cast<std::uint16_t>(delay_numerator * static_cast<int>(pace))) {}
  bool open(std::string* error);

  [[nodiscard]] int batch_frames() const override { return 1; }
  void begin(const CapturedFrame& first) override { palette_ = first.dac; }
  [[nodiscard]] EncodedBatch encode(const FrameBatch& batch) const override;
  bool write(EncodedBatch& encoded, std::string* error) override;
  bool finish(std::string* error) override;

 private:
  std::string path_;
  long frame_count_;
  std::uint16_t delay_;
  machine::Dac palette_{};
  OutputFile file_;
  bool header_written_ = false;
};

}  // namespace capture
