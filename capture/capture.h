// The capture front-end: runs unpaced, writes the wanted frames to every
// output asked for and, once the last wanted frame is composed, holds Esc
// down so that the program ends by its own path.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/encoding_pipeline.h"
#include "capture/frame_list.h"
#include "capture/progress_line.h"
#include "machine/front_end.h"
#include "machine/refresh_clock.h"

namespace capture {

// Where the frames go; an empty path is an output not wanted.
struct CaptureOutputs {
  std::string png_folder;
  std::string gif_path;
  std::string apng_path;
  std::string video_path;  // its format by its extension
  // The lossy video's constant rate factor (lower is better and larger);
  // none for its kind's own.
  std::optional<int> video_crf;
  // Calm: each frame held for two refreshes in the motion pictures.
  machine::Pace pace = machine::Pace::full;
};

class Capture final : public machine::FrontEnd {
 public:
  Capture(FrameList frames, CaptureOutputs outputs, int jobs);
  ~Capture() override;

  // Checks the targets before the program starts; false with *error set.
  // Two outputs that name one file, and an output that is this program's
  // own file, are refused.
  bool prepare(std::string* error);
  // After the run: whether everything wanted was written.
  [[nodiscard]] bool succeeded() const { return error_.empty() && finished_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  bool open_display() override { return true; }
  bool refresh(const machine::FrameView& view, machine::KeyboardController& keyboard) override;
  void close_display() override;

  // Browsers show GIF delays under 2 cs as 10 cs, so 2 cs is the shortest
  // that plays as written: 50 frames a second.
  static constexpr int gif_delay_centiseconds = 2;

 private:
  FrameList frames_;
  CaptureOutputs outputs_;
  int jobs_;
  std::vector<std::unique_ptr<FrameEncoder>> encoders_;
  bool check_targets_apart(std::string* error) const;

  std::unique_ptr<EncodingPipeline> pipeline_;
  ProgressLine progress_;
  std::string error_;
  long frame_ = 0;
  long wanted_ = 0;
  long frames_added_ = 0;
  bool finished_ = false;
};

}  // namespace capture
