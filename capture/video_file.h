// A video of the frames through FFmpeg's libraries, its kind chosen by the
// file's extension:
//
//   .mkv   FFV1 in Matroska, RGB, lossless: every pixel exactly as shown,
//          at 320 x 200 with the 5:6 pixel shape that makes it 4:3.
//   .mp4   H.264 in yuv420p, what browsers and phones play.
//   .webm  VP9, for the web.
//
// The last two are scaled by nearest neighbour to 1280 x 960, square pixels
// at 4:3 with every source pixel a crisp block. The frame rate is the
// adapter's exactly, 25,175,000 / (800 x 449) = 125,875 / 1,796 Hz.
//
// Each group of pictures is a batch, encoded from its first frame (a key
// frame) by an encoder of its own, so the groups can be encoded in
// parallel. Each kind's encoder runs on a fixed number of threads, and a
// fixed most of them at once bounds the memory: the file is the same
// whatever the number of workers, and so is the memory it takes at most.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "capture/frame_encoder.h"
#include "machine/refresh_clock.h"

namespace capture {

enum class VideoKind { lossless_mkv, h264_mp4, vp9_webm };

// By the file's extension, in any letter case; nullopt for any other.
std::optional<VideoKind> video_kind_for(const std::string& path);
// The largest constant rate factor the kind's encoder takes; nullopt for a
// lossless kind, which has none.
std::optional<int> largest_crf_of(VideoKind kind);

class VideoEncoder final : public FrameEncoder {
 public:
  // Two seconds.
  static constexpr int group_frames = 140;
  static constexpr int scaled_width = 1280;
  static constexpr int scaled_height = 960;

  // The constant rate factor of a lossy kind: lower is better and larger.
  static constexpr int default_h264_crf = 18;
  static constexpr int default_vp9_crf = 30;
  // The largest each encoder takes (the smallest is 0).
  static constexpr int largest_h264_crf = 51;
  static constexpr int largest_vp9_crf = 63;

  // crf for .mp4 and .webm only; none for the kind's default. Calm, each
  // frame lasts two refreshes.
  VideoEncoder(std::string path, VideoKind kind, std::optional<int> crf = std::nullopt,
               machine::Pace pace = machine::Pace::full);
  ~VideoEncoder() override;

  // Creates the file and writes its header; false with *error set.
  bool open(std::string* error);

  [[nodiscard]] int batch_frames() const override { return group_frames; }
  [[nodiscard]] int most_batches_in_flight(int workers) const override;
  [[nodiscard]] EncodedBatch encode(const FrameBatch& batch) const override;
  bool write(EncodedBatch& encoded, std::string* error) override;
  bool finish(std::string* error) override;

 private:
  [[nodiscard]] EncodedBatch encode_group(const FrameBatch& batch) const;
  struct Muxer;
  std::string path_;
  VideoKind kind_;
  int crf_;
  int refreshes_per_frame_;
  std::unique_ptr<Muxer> muxer_;
};

}  // namespace capture
