// kestra1-capture: runs the program unpaced and writes chosen frames as
// pictures.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "animation/animation.h"
#include "machine/capture/capture.h"
#include "machine/capture/output_file.h"
#include "machine/printable.h"
#include "machine/system.h"

namespace {

constexpr const char* usage_text =
    "Usage: kestra1-capture --frames LIST (--png FOLDER | --gif FILE)\n"
    "Runs the kestra1 plasma unpaced and writes the chosen frames as pictures.\n"
    "\n"
    "  --frames LIST  frames to write, counted from 1: numbers and ranges a-b\n"
    "                 separated by commas, e.g. 1,2,107,150-160\n"
    "  --png FOLDER   write each frame n as FOLDER/frame-NNNNN.png, an 8-bit\n"
    "                 indexed 320x200 picture with the colours of that frame\n"
    "  --gif FILE     write the frames as one looping animated GIF, 2 cs a\n"
    "                 frame: the shortest delay browsers honour, so it plays at\n"
    "                 50 frames a second where the program shows 70; FILE - is\n"
    "                 standard output\n"
    "  --help         show this and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "A file is written under a temporary name beside it and put in place when\n"
    "complete; a symbolic link is followed, a FIFO or a device is written\n"
    "straight through. Interrupted (SIGINT, SIGTERM, SIGHUP), it removes what it\n"
    "had begun and exits with 128 + the signal's number.\n"
    "Exit status: 0 done, 1 a write failed, 2 bad usage or an unusable target.\n";

constexpr int exit_bad_usage = 2;
constexpr int exit_write_failed = 1;

// Arguments and paths in a problem are shown with their control bytes
// escaped, so the message stays one line and cannot drive the terminal.
void report(const std::string& problem) {
  std::fprintf(stderr, "kestra1-capture: %s\n", machine::printable(problem).c_str());
}

int fail_usage(const std::string& problem) {
  report(problem + " (see --help)");
  return exit_bad_usage;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> frames_text;
  std::string png_folder;
  std::string gif_path;
  bool png_given = false;
  bool gif_given = false;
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
    if (arg == "--frames" || arg == "--png" || arg == "--gif") {
      if (i + 1 >= argc) {
        return fail_usage(std::string(arg) + " needs a value");
      }
      const std::string value = argv[++i];
      if (arg == "--frames") {
        frames_text = value;
      } else if (arg == "--png") {
        png_folder = value;
        png_given = true;
      } else {
        gif_path = value;
        gif_given = true;
      }
      continue;
    }
    return fail_usage("unknown option '" + std::string(arg) + "'");
  }
  if (!frames_text) {
    return fail_usage("no --frames list given");
  }
  if (!png_given && !gif_given) {
    return fail_usage("nothing to write: give --png FOLDER or --gif FILE");
  }
  if ((png_given && png_folder.empty()) || (gif_given && gif_path.empty())) {
    return fail_usage("an empty path was given");
  }
  std::string problem;
  auto frames = machine::capture::FrameList::parse(*frames_text, &problem);
  if (!frames) {
    return fail_usage(problem);
  }
  // Before the first temporary file exists.
  machine::capture::OutputFile::clean_up_on_signals();
  machine::capture::Capture capture(std::move(*frames), png_folder, gif_path);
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
