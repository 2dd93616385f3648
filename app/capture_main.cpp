// kestra1-capture: runs the program unpaced and writes chosen frames as
// pictures and motion pictures.
#include <cstdio>
#include <string>

#include "animation/animation.h"
#include "app/capture_command_line.h"
#include "capture/capture.h"
#include "capture/encoding_pipeline.h"
#include "capture/output_file.h"
#include "front_ends/printable.h"
#include "host/host_process.h"
#include "machine/system.h"

namespace {

// Adjacent literals join into one string, so the #if picks the --video text that matches the
// build. The numbers are plain text and must be kept in step with the code by hand. At
// 125,875/1,796 = 70.086 frames a second, two refreshes a frame give 35.043; GIF delays are whole
// centiseconds, so 2 cs gives 50 frames a second and 4 cs gives 25.
constexpr const char* usage_text =
    "Usage: kestra1-capture --frames LIST OUTPUT... [--jobs N] [--crf N]\n"
    "Runs the kestra1 plasma unpaced and writes the chosen frames to each OUTPUT.\n"
    "Each option's value may follow it or be joined to it: --frames=1-140.\n"
    "\n"
    "  --frames LIST  frames to write, counted from 1: numbers and ranges a-b\n"
    "                 separated by commas, e.g. 1,2,107,150-160; the program\n"
    "                 shows 125,875/1,796 (about 70.086) frames a second, and\n"
    "                 its picture repeats every 17,120 frames\n"
    "  --calm         hold each frame for two refreshes in the APNG, the GIF and\n"
    "                 the video (35.043 frames a second; the GIF 4 cs a frame):\n"
    "                 the same frames at half the pace, as kestra1 --calm shows\n"
    "                 them\n"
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
    "FILE - is standard output. Each kind of output is given at most once, and\n"
    "no two name the same file. A file is written under a temporary name beside\n"
    "it and put in place when complete, with the permissions of the file it\n"
    "replaces; a symbolic link is followed, a FIFO or a device is written\n"
    "straight through. Interrupted (SIGINT, SIGTERM, SIGHUP), it removes the\n"
    "files it had begun, keeps the stills already written (each is complete),\n"
    "and exits with 128 + the signal's number. A long run shows its progress,\n"
    "its rate and the time left when standard error is a terminal.\n"
    "Exit status: 0 done, 1 a write failed, 2 bad usage or an unusable target.\n";

// Returned for a refused command line and for outputs that fail to prepare, in both cases before
// the machine is started. The last line of the usage text states this number and the next one, so
// they change together.
constexpr int exit_bad_usage = 2;
// Returned after the run when the capture has not succeeded, whatever status the machine gave.
constexpr int exit_write_failed = 1;

// Arguments and paths in a problem are shown with their control bytes
// escaped, so the message stays one line and cannot drive the terminal.
void report(const std::string& problem) {
  // The text goes in as an argument to %s, not as the format, so a percent sign in a path is
  // printed as it is.
  std::fprintf(stderr, "kestra1-capture: %s\n", front_ends::printable(problem).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  app::CaptureCommandLine line =
      app::read_capture_command_line(argc, argv, capture::EncodingPipeline::available_cores());
  // Help and the version were asked for, so they go to standard output with status 0, while a
  // refusal goes to standard error. Only run leaves the switch, so the code after it can count on
  // a checked command line.
  switch (line.action) {
    case app::CaptureAction::show_help:
      std::fputs(usage_text, stdout);
      return 0;
    case app::CaptureAction::show_version:
      std::printf("kestra1-capture %s\n", KESTRA1_VERSION);
      return 0;
    case app::CaptureAction::refuse:
      // Made printable already.
      std::fprintf(stderr, "kestra1-capture: %s\n", line.refusal.c_str());
      return exit_bad_usage;
    case app::CaptureAction::run:
      break;
  }
  std::string problem;
  // Before the first temporary file exists.
  capture::OutputFile::clean_up_on_signals();
  // The dereference relies on the reader returning run only when frames holds a list. That list is
  // moved out here, so line.frames must not be read afterwards.
  capture::Capture capture(std::move(*line.frames), line.outputs, line.jobs);
  // Preparing comes before the machine starts, so an unusable target is reported without running
  // the animation.
  if (!capture.prepare(&problem)) {
    report(problem);
    return exit_bad_usage;
  }
  host::ProcessConsole console;
  // The animation's two routines are passed as pointers, not called here.
  const int status = machine::start_up(
      capture, machine::Program{animation::clear_program_variables, animation::run_animation},
      console);
  // The capture's own outcome outranks status, so a run that returned 0 without the capture
  // succeeding still exits with 1. An empty error means no failure was recorded yet the capture is
  // incomplete, for example when frames 1-140 were asked for and the program stopped after 100.
  if (!capture.succeeded()) {
    report(capture.error().empty() ? "the program ended before the last frame" : capture.error());
    return exit_write_failed;
  }
  return status;
}
