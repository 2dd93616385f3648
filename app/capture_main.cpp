// kestra1-capture: runs the program unpaced and writes chosen frames as
// pictures and motion pictures.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "animation/animation.h"
#include "capture/capture.h"
#include "capture/encoding_pipeline.h"
#include "capture/output_file.h"
#if KESTRA1_VIDEO
#include "capture/video_file.h"
#endif
#include "front_ends/printable.h"
#include "machine/system.h"

namespace {

constexpr const char* usage_text =
    "Usage: kestra1-capture --frames LIST OUTPUT... [--jobs N] [--crf N]\n"
    "Runs the kestra1 plasma unpaced and writes the chosen frames to each OUTPUT.\n"
    "Each option's value may follow it or be joined to it: --frames=1-140.\n"
    "\n"
    "  --frames LIST  frames to write, counted from 1: numbers and ranges a-b\n"
    "                 separated by commas, e.g. 1,2,107,150-160; the program\n"
    "                 shows 125,875/1,796 (about 70.086) frames a second, and\n"
    "                 its picture repeats every 17,120 frames\n"
    "  --jobs N       encode on N threads (default: one per core); the files\n"
    "                 are the same whatever N. A video encodes a few groups of\n"
    "                 pictures at a time, to stay within about 600 MB, each\n"
    "                 H.264 group on six threads of its own whatever N\n"
    "  --help         show this and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "Outputs, one or more:\n"
    "  --png FOLDER   each frame n as FOLDER/frame-NNNNN.png, an 8-bit indexed\n"
    "                 320x200 picture with the colours of that frame: stills;\n"
    "                 FOLDER is made if the folder it is in exists\n"
    "  --apng FILE    one looping animated PNG, 8-bit indexed and lossless, at\n"
    "                 the program's true pace of 70.086 frames a second: the\n"
    "                 animation to share where browsers show it\n"
    "  --gif FILE     one looping animated GIF, lossless, 2 cs a frame (the\n"
    "                 shortest delay browsers honour), so it plays at\n"
    "                 50 frames a second where the program shows 70: for\n"
    "                 viewers that play no APNG\n"
#if KESTRA1_VIDEO
    "  --video FILE   a video at the true frame rate, its kind by the extension:\n"
    "                   .mkv   FFV1, lossless RGB at 320x200 shown at 4:3: to\n"
    "                          keep, edit or convert\n"
    "                   .mp4   H.264 (yuv420p) at 1280x960 with crisp pixels:\n"
    "                          plays in browsers, on phones and video sites\n"
    "                   .webm  VP9 at 1280x960 with crisp pixels: for the web\n"
    "  --crf N        the .mp4 or .webm video's constant rate factor: lower is\n"
    "                 better and larger; 0 to 51 for .mp4 (default 18), 0 to 63\n"
    "                 for .webm (default 30)\n"
#else
    "  --video FILE   not in this build, which has no video encoders\n"
#endif
    "\n"
    "FILE - is standard output; for --video it takes Matroska (- or -.mkv) or\n"
    "WebM (-.webm), which stream, but no .mp4, whose index must come first.\n"
    "Each kind of output is given at most once, and no two name the same file.\n"
    "A file is written under a temporary name beside it and put in place when\n"
    "complete, with the permissions of the file it replaces; one the user may\n"
    "not write is refused. A symbolic link is followed, unless another user put\n"
    "it in a sticky folder everyone may write to, such as /tmp; a FIFO or a\n"
    "device is written straight through. Interrupted (SIGINT, SIGTERM, SIGHUP),\n"
    "it removes the files it had begun, keeps the stills already written (each\n"
    "is complete), and exits with 128 + the signal's number; any other signal\n"
    "that ends it (a closed pipe, a fault) removes them too. A long run shows\n"
    "its progress, its rate and the time left when standard error is a terminal.\n"
    "Exit status: 0 done, 1 a write failed, 2 bad usage or an unusable target.\n";

constexpr int exit_bad_usage = 2;
constexpr int exit_write_failed = 1;
constexpr int most_jobs = 1024;

// Arguments and paths in a problem are shown with their control bytes
// escaped, so the message stays one line and cannot drive the terminal.
void report(const std::string& problem) {
  std::fprintf(stderr, "kestra1-capture: %s\n", front_ends::printable(problem).c_str());
}

int fail_usage(const std::string& problem) {
  report(problem + " (see --help)");
  return exit_bad_usage;
}

// Plain decimal digits, first to last.
std::optional<int> parse_number(std::string_view text, int first, int last) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || text[0] == '+' || text[0] == '-' || error != std::errc() || stop != end ||
      value < first || value > last) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// Every option that takes a value, as --name VALUE or --name=VALUE.
struct ValueOption {
  std::string_view name;
  std::optional<std::string>* value;
};

int main(int argc, char** argv) {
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
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(usage_text, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("kestra1-capture %s\n", KESTRA1_VERSION);
      return 0;
    }
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    const ValueOption* option = nullptr;
    for (const ValueOption& candidate : value_options) {
      option = candidate.name == name ? &candidate : option;
    }
    if (option == nullptr) {
      return fail_usage("unknown option '" + std::string(arg) + "'");
    }
    if (option->value->has_value()) {
      // Which of the two was meant cannot be told.
      return fail_usage(std::string(name) + " is given twice");
    }
    if (equals != std::string_view::npos) {
      *option->value = std::string(arg.substr(equals + 1));
    } else if (i + 1 < argc) {
      *option->value = std::string(argv[++i]);
    } else {
      return fail_usage(std::string(name) + " needs a value");
    }
  }
  int jobs = capture::EncodingPipeline::available_cores();
  if (jobs_text) {
    const auto parsed = parse_number(*jobs_text, 1, most_jobs);
    if (!parsed) {
      return fail_usage("--jobs takes a number of threads from 1 to " + std::to_string(most_jobs) +
                        ", not '" + *jobs_text + "'");
    }
    jobs = *parsed;
  }
  capture::CaptureOutputs outputs;
  outputs.png_folder = png.value_or("");
  outputs.gif_path = gif.value_or("");
  outputs.apng_path = apng.value_or("");
  outputs.video_path = video.value_or("");
  const bool any_output = png || gif || apng || video;
  const bool empty_path = (png && png->empty()) || (gif && gif->empty()) ||
                          (apng && apng->empty()) || (video && video->empty());
  if (!frames_text) {
    return fail_usage("no --frames list given");
  }
  if (!any_output) {
    return fail_usage("nothing to write: give --png, --apng, --gif or --video");
  }
  if (empty_path) {
    return fail_usage("an empty path was given");
  }
#if KESTRA1_VIDEO
  const auto video_kind = capture::video_kind_for(outputs.video_path);
  if (!outputs.video_path.empty() && !video_kind) {
    return fail_usage("--video makes .mkv, .mp4 or .webm files, not '" + outputs.video_path + "'");
  }
  if (crf_text) {
    const auto largest = video_kind ? capture::largest_crf_of(*video_kind) : std::nullopt;
    if (!largest) {
      return fail_usage("--crf is for a lossy --video, .mp4 or .webm");
    }
    outputs.video_crf = parse_number(*crf_text, 0, *largest);
    if (!outputs.video_crf) {
      return fail_usage("--crf takes a number from 0 to " + std::to_string(*largest) + " for " +
                        outputs.video_path + ", not '" + *crf_text + "'");
    }
  }
#else
  if (crf_text) {
    return fail_usage("--crf is for --video, which this build does not write");
  }
  if (!outputs.video_path.empty()) {
    return fail_usage("this build of kestra1-capture writes no videos: it has no video encoders");
  }
#endif
  std::string problem;
  auto frames = capture::FrameList::parse(*frames_text, &problem);
  if (!frames) {
    return fail_usage(problem);
  }
  // Before the first temporary file exists.
  capture::OutputFile::clean_up_on_signals();
  capture::Capture capture(std::move(*frames), outputs, jobs);
  if (!capture.prepare(&problem)) {
    report(problem);
    return exit_bad_usage;
  }
  const int status = machine::start_up(
      capture, machine::Program{animation::clear_program_variables, animation::run_animation});
  if (!capture.succeeded()) {
    report(capture.error().empty() ? "the program ended before the last frame" : capture.error());
    return exit_write_failed;
  }
  return status;
}
