/*
 * Drives a capture run from the program's own display calls. prepare() must succeed first: it
 * opens an encoder for each output asked for and builds the pipeline that refresh() uses without a
 * check. refresh() counts frames, hands the wanted ones over and presses Esc once the last is in
 * or something has failed. close_display() completes the outputs only if every wanted frame was
 * added.
 */
#include "capture/capture.h"

#include <unistd.h>

#include "capture/apng_file.h"
#include "capture/output_file.h"
#include "capture/picture_files.h"
#if KESTRA1_VIDEO
#include "capture/video_file.h"
#endif

namespace capture {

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

bool Capture::check_targets_apart(std::string* error) const {
  struct Named {
    const char* option;
    const std::string* target;
    TargetIdentity identity;
  };
  std::vector<Named> files;
  for (const auto& [option, target] :
       {std::pair{"--gif", &outputs_.gif_path}, std::pair{"--apng", &outputs_.apng_path},
        std::pair{"--video", &outputs_.video_path}}) {
    Named named{option, target, {}};
    // One that cannot be told is refused when it is opened, with why.
    if (!target->empty() && identify_target(*target, &named.identity)) {
      files.push_back(std::move(named));
    }
  }
  host::file_system::FileId own_program;
  const bool own_program_known = host::file_system::identify_own_program(&own_program);
  TargetIdentity stills;
  // A folder that does not exist yet cannot be compared by identity, so the stills test is then
  // left out.
  const bool stills_known = !outputs_.png_folder.empty() &&
                            identify_target(outputs_.png_folder, &stills) && stills.exists;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Named& file = files[i];
    const std::string named = std::string(file.option) + " " + *file.target;
    for (std::size_t j = 0; j < i; ++j) {
      if (files[j].identity.same_as(file.identity)) {
        *error = named + " is the same file as " + files[j].option + " " + *files[j].target;
        return false;
      }
    }
    if (own_program_known && file.identity.exists && file.identity.file == own_program) {
      *error = named + " is kestra1-capture itself";
      return false;
    }
    // FOLDER/frame-NNNNN.png for a frame the stills include.
    if (stills_known && file.identity.folder == stills.file &&
        file.identity.name.starts_with("frame-")) {
      // Drops the 6 characters of the prefix and 4 for the extension: frame-00042.png has 15,
      // which leaves the 5 digits 00042. For a name shorter than 10 the length wraps to a huge
      // value and substr() stops at the end of the name.
      const std::string digits = file.identity.name.substr(6, file.identity.name.size() - 10);
      // Nine digits fit a 32-bit long, so std::stol cannot overflow. 0 stands for no frame, since
      // frames count from 1.
      const long frame = digits.empty() || digits.size() > 9 ||
                                 digits.find_first_not_of("0123456789") != std::string::npos
                             ? 0
                             : std::stol(digits);
      // The whole name is compared again because the digits alone prove little: a name with
      // another extension of the same length yields the same number.
      if (frame > 0 && frames_.contains(frame) &&
          png_frame_path("", frame) == "/" + file.identity.name) {
        *error = named + " is one of the stills --png " + outputs_.png_folder + " writes";
        return false;
      }
    }
  }
  return true;
}

bool Capture::prepare(std::string* error) {
  if (!outputs_.png_folder.empty()) {
    // Opened ahead of the check below, which compares against the folder only if it exists.
    auto png = std::make_unique<PngFolderEncoder>(outputs_.png_folder);
    if (!png->open(error)) {
      return false;
    }
    encoders_.push_back(std::move(png));
  }
  // Before any file is opened: opening makes a temporary file beside each.
  if (!check_targets_apart(error)) {
    return false;
  }
  if (!outputs_.gif_path.empty()) {
    auto gif = std::make_unique<GifEncoder>(
        outputs_.gif_path, gif_delay_centiseconds * static_cast<int>(outputs_.pace));
    if (!gif->open(error)) {
      return false;
    }
    encoders_.push_back(std::move(gif));
  }
  if (!outputs_.apng_path.empty()) {
    auto apng = std::make_unique<ApngEncoder>(outputs_.apng_path, wanted_, outputs_.pace);
    if (!apng->open(error)) {
      return false;
    }
    encoders_.push_back(std::move(apng));
  }
#if KESTRA1_VIDEO
  if (!outputs_.video_path.empty()) {
    auto video =
        std::make_unique<VideoEncoder>(outputs_.video_path, *video_kind_for(outputs_.video_path),
                                       outputs_.video_crf, outputs_.pace);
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
  // Runs on the composing thread, like refresh(), so progress_ needs no lock.
  pipeline_->on_written([this](long frames_written) { progress_.update(frames_written, wanted_); });
  return true;
}

bool Capture::refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) {
  ++frame_;
  if (error_.empty() && frames_.contains(frame_)) {
    if (pipeline_->add_frame(frame_, view, &error_)) {
      ++frames_added_;
    }
  }
  // Esc is delivered again at each later refresh. With 20 as the last wanted frame, refreshes 1 to
  // 19 deliver no_key and 20 onwards Esc; a failure at 12 brings it forward to 12.
  keyboard.deliver(frame_ >= frames_.last() || !error_.empty() ? esc_make_code : no_key);
  return true;
}

void Capture::close_display() {
  // If the run ended early, finished_ stays false and succeeded() reports failure even with error_
  // empty.
  if (error_.empty() && frames_added_ == wanted_) {
    finished_ = pipeline_->finish(&error_);
  }
  progress_.finish();
  // Otherwise each output's destructor removes its unfinished file.
}

}  // namespace capture
