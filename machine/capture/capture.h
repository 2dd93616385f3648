// The capture front-end: runs unpaced, writes the wanted frames as pictures
// and, once the last wanted frame is composed, holds Esc down so that the
// program ends by its own path.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "machine/capture/frame_list.h"
#include "machine/capture/picture_files.h"
#include "machine/front_end.h"

namespace machine::capture {

class Capture final : public FrontEnd {
 public:
  // png_folder and gif_path may each be empty; at least one is not.
  Capture(FrameList frames, std::string png_folder, std::string gif_path);

  // Checks the targets before the program starts; false with *error set.
  bool prepare(std::string* error);
  // After the run: whether everything wanted was written.
  [[nodiscard]] bool succeeded() const { return error_.empty() && frames_written_ == wanted_; }
  [[nodiscard]] const std::string& error() const { return error_; }

  bool open_display() override { return true; }
  bool refresh(const FrameView& view, KeyboardController& keyboard) override;
  void close_display() override;

  // Browsers show GIF delays under 2 cs as 10 cs, so 2 cs is the shortest
  // that plays as written: 50 frames a second.
  static constexpr int gif_delay_centiseconds = 2;

 private:
  FrameList frames_;
  std::string png_folder_;
  std::unique_ptr<GifWriter> gif_;
  std::string error_;
  long frame_ = 0;
  long wanted_ = 0;
  long frames_written_ = 0;
};

std::string png_frame_path(const std::string& folder, long frame);

}  // namespace machine::capture
