/*
 * Turns the arguments into a capture request, or into a refusal that names the first problem met.
 * A single pass stores option values as raw text and returns early for help, the version, an
 * unknown option, a repeated option or a missing value. The values are checked only after that
 * pass, in an order that decides which of several problems is reported: --jobs, a missing
 * --frames, no output, an empty path, the video options, and last the frame list.
 */
#include "app/capture_command_line.h"

#include <charconv>
#include <string_view>
#include <utility>

#if KESTRA1_VIDEO
#include "capture/video_file.h"
#endif
#include "front_ends/printable.h"

namespace app {
namespace {

// Escapes the whole message here, so callers may put raw arguments in it and the result can be
// printed as it stands.
CaptureCommandLine refused(const std::string& problem) {
  CaptureCommandLine line;
  line.action = CaptureAction::refuse;
  line.refusal = front_ends::printable(problem + " (see --help)");
  return line;
}

CaptureCommandLine answered(CaptureAction action) {
  CaptureCommandLine line;
  line.action = action;
  return line;
}

// Plain decimal digits, first to last.
std::optional<int> parse_number(std::string_view text, int first, int last) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The sign tests matter because from_chars accepts a minus: -0 would otherwise parse as 0 and
  // pass a range that starts at 0, as --crf's does. Trailing text such as 12x leaves stop short of
  // end, and a number too large for int sets error.
  if (text.empty() || text[0] == '+' || text[0] == '-' || error != std::errc() || stop != end ||
      value < first || value > last) {
    return std::nullopt;
  }
  return value;
}

// Every option that takes a value, as --name VALUE or --name=VALUE.
struct ValueOption {
  std::string_view name;
  // Points at a local variable of the reader; once that holds a value, even an empty string, the
  // option counts as given.
  std::optional<std::string>* value;
};

}  // namespace

CaptureCommandLine read_capture_command_line(int argc, const char* const* argv,
                                             int available_cores) {
  std::optional<std::string> frames_text;
  std::optional<std::string> jobs_text;
  std::optional<std::string> crf_text;
  std::optional<std::string> png;
  std::optional<std::string> gif;
  std::optional<std::string> apng;
  std::optional<std::string> video;
  const ValueOption value_options[] = {
      {"--frames", &frames_text},
      {"--jobs", &jobs_text},
      {"--crf", &crf_text},
      {"--png", &png},
      {"--gif", &gif},
      {"--apng", &apng},
      {"--video", &video},
  };
  bool calm = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      return answered(CaptureAction::show_help);
    }
    if (arg == "--calm") {
      calm = true;
      continue;
    }
    if (arg == "--version") {
      return answered(CaptureAction::show_version);
    }
    // Splits at the first equals sign, so --png=a=b gives the name --png and the value a=b.
    // Without one, npos makes substr return the whole argument.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const ValueOption* option = nullptr;
    for (const ValueOption& candidate : value_options) {
      option = candidate.name == name ? &candidate : option;
    }
    if (option == nullptr) {
      return refused("unknown option '" + std::string(arg) + "'");
    }
    if (option->value->has_value()) {
      // Which of the two was meant cannot be told.
      return refused(std::string(name) + " is given twice");
    }
    // The next argument is taken whatever it looks like: --frames --help stores --help as the
    // frame list.
    if (equals != std::string_view::npos) {
      *option->value = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
      *option->value = std::string(argv[++i]);
    } else {
      return refused(std::string(name) + " needs a value");
    }
  }
  CaptureCommandLine line;
  line.action = CaptureAction::run;
  line.jobs = available_cores;
  if (jobs_text) {
    const auto parsed = parse_number(*jobs_text, 1, most_capture_jobs);
    if (!parsed) {
      return refused("--jobs takes a number of threads from 1 to " +
                     std::to_string(most_capture_jobs) + ", not '" + *jobs_text + "'");
    }
    line.jobs = *parsed;
  }
  capture::CaptureOutputs& outputs = line.outputs;
  // From here on an empty path means the output was not asked for, which is why a path given as
  // empty has to be refused below.
  outputs.png_folder = png.value_or("");
  outputs.gif_path = gif.value_or("");
  outputs.apng_path = apng.value_or("");
  outputs.video_path = video.value_or("");
  outputs.pace = calm ? machine::Pace::calm : machine::Pace::full;
  const bool any_output = png || gif || apng || video;
  const bool empty_path = (png && png->empty()) || (gif && gif->empty()) ||
                          (apng && apng->empty()) || (video && video->empty());
  if (!frames_text) {
    return refused("no --frames list given");
  }
  if (!any_output) {
    return refused("nothing to write: give --png, --apng, --gif or --video");
  }
  if (empty_path) {
    return refused("an empty path was given");
  }
#if KESTRA1_VIDEO
  const auto video_kind = capture::video_kind_for(outputs.video_path);
  if (!outputs.video_path.empty() && !video_kind) {
    return refused("--video makes .mkv, .mp4 or .webm files, not '" + outputs.video_path + "'");
  }
  if (crf_text) {
    // Empty both without a video and for a kind that has no largest rate factor, so one message
    // covers the two.
    const auto largest = video_kind ? capture::largest_crf_of(*video_kind) : std::nullopt;
    if (!largest) {
      return refused("--crf is for a lossy --video, .mp4 or .webm");
    }
    outputs.video_crf = parse_number(*crf_text, 0, *largest);
    if (!outputs.video_crf) {
      return refused("--crf takes a number from 0 to " + std::to_string(*largest) + " for " +
                     outputs.video_path + ", not '" + *crf_text + "'");
    }
  }
#else
  if (crf_text) {
    return refused("--crf is for --video, which this build does not write");
  }
  if (!outputs.video_path.empty()) {
    return refused("this build of kestra1-capture writes no videos: it has no video encoders");
  }
#endif
  std::string problem;
  line.frames = capture::FrameList::parse(*frames_text, &problem);
  if (!line.frames) {
    return refused(problem);
  }
  return line;
}

}  // namespace app
