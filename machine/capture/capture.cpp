#include "machine/capture/capture.h"

#include <unistd.h>

#include "machine/capture/apng_file.h"
#include "machine/capture/picture_files.h"
#if KESTRA1_VIDEO
#include "machine/capture/video_file.h"
#endif

namespace machine::capture {

namespace {
constexpr std::uint8_t esc_make_code = 0x01;
constexpr std::uint8_t no_key = 0x00;
}  // namespace

Capture::Capture(FrameList frames, CaptureOutputs outputs, int jobs)
    : frames_(std::move(frames)),
      outputs_(std::move(outputs)),
      jobs_(jobs),
      progress_(STDERR_FILENO),
      wanted_(frames_.count()) {}

// The pipeline goes first: its workers may still be encoding for the
// encoders.
Capture::~Capture() {
  pipeline_.reset();
}

bool Capture::prepare(std::string* error) {
  if (!outputs_.png_folder.empty()) {
    auto png = std::make_unique<PngFolderEncoder>(outputs_.png_folder);
    if (!png->open(error)) {
      return false;
    }
    encoders_.push_back(std::move(png));
  }
  if (!outputs_.gif_path.empty()) {
    auto gif = std::make_unique<GifEncoder>(outputs_.gif_path, gif_delay_centiseconds);
    if (!gif->open(error)) {
      return false;
    }
    encoders_.push_back(std::move(gif));
  }
  if (!outputs_.apng_path.empty()) {
    auto apng = std::make_unique<ApngEncoder>(outputs_.apng_path, wanted_);
    if (!apng->open(error)) {
      return false;
    }
    encoders_.push_back(std::move(apng));
  }
#if KESTRA1_VIDEO
  if (!outputs_.video_path.empty()) {
    auto video =
        std::make_unique<VideoEncoder>(outputs_.video_path, *video_kind_for(outputs_.video_path));
    if (!video->open(error)) {
      return false;
    }
    encoders_.push_back(std::move(video));
  }
#endif
  pipeline_ = std::make_unique<EncodingPipeline>(jobs_);
  for (const auto& encoder : encoders_) {
    pipeline_->add_output(*encoder);
  }
  pipeline_->on_written([this](long frames_written) { progress_.update(frames_written, wanted_); });
  return true;
}

bool Capture::refresh(const FrameView& view, KeyboardController& keyboard) {
  ++frame_;
  if (error_.empty() && frames_.contains(frame_)) {
    if (pipeline_->add_frame(frame_, view, &error_)) {
      ++frames_added_;
    }
  }
  keyboard.deliver(frame_ >= frames_.last() || !error_.empty() ? esc_make_code : no_key);
  return true;
}

void Capture::close_display() {
  if (error_.empty() && frames_added_ == wanted_) {
    finished_ = pipeline_->finish(&error_);
  }
  progress_.finish();
  // Otherwise each output's destructor removes its unfinished file.
}

}  // namespace machine::capture
