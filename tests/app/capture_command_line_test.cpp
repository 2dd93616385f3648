/*
 * Checks how the capture tool's command line is read, without running a capture. Each test passes
 * a list of arguments to read(), which lays them out as main would receive them, and looks at the
 * action chosen and at the refusal line or the values that come with it. The refusals are kept in
 * a table, because what is expected of a row depends on whether the build can write videos. No
 * files are needed: the paths are just text here.
 */
#include "app/capture_command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace app {
namespace {

// Differs from the 3 jobs asked for in a test below, so that the default and a given value can be
// told apart.
constexpr int cores = 6;

// Takes the list by value because it puts the program's name in front. The pointers point into
// these strings, so they are collected after the insertion, which may move the strings, and hold
// only until this function returns. No null pointer ends the array; the count alone marks its end.
CaptureCommandLine read(std::vector<std::string> args) {
  args.insert(args.begin(), "kestra1-capture");
  std::vector<const char*> argv;
  argv.reserve(args.size());
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  return read_capture_command_line(static_cast<int>(argv.size()), argv.data(), cores);
}

// The quotes make an empty argument visible in a failure message: --frames followed by an empty
// value prints as '--frames' ''.
std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) {
    text += "'" + arg + "' ";
  }
  return text;
}

struct Refusal {
  // Without the program's name, which read() adds.
  std::vector<std::string> args;
  std::string line;          // as printed after "kestra1-capture: "
  bool needs_video = false;  // the line a build that writes videos gives
};

// Each is refused before a file is looked at, with one line saying why;
// a build without video encoders refuses the video rows too, in its words.
const std::vector<Refusal>& refusals() {
  // A row without the video mark must give the same line in both builds. That includes --crf given
  // twice, although its arguments name a video. The --crf rows sit just outside the ranges, 52 for
  // .mp4 and 64 for .webm, or are not whole numbers in them. F/mp4 shows that the ending needs its
  // dot. The option with a \x07 in it is written as two literals because a hex escape takes in as
  // many hex digits as follow, and the a of "ames" is one.
  static const std::vector<Refusal> table = {
      {{"--png", "F"}, "no --frames list given (see --help)"},
      {{"--frames", "", "--png", "F"}, "the frame list is empty (see --help)"},
      {{"--frames", "0", "--png", "F"}, "frame 0 does not exist: frames count from 1 (see --help)"},
      {{"--frames", "9-4", "--png", "F"}, "the range 9-4 runs backwards (see --help)"},
      {{"--frames", "seven", "--png", "F"}, "'seven' is not a frame number (see --help)"},
      {{"--frames", "1"}, "nothing to write: give --png, --apng, --gif or --video (see --help)"},
      {{"--frames", "1", "--png", "F", "--loud"}, "unknown option '--loud' (see --help)"},
      {{"--frames"}, "--frames needs a value (see --help)"},
      {{"--frames", "1", "--png", "F", "--jobs", "0"},
       "--jobs takes a number of threads from 1 to 1024, not '0' (see --help)"},
      {{"--frames", "1", "--png", "F", "--jobs", "two"},
       "--jobs takes a number of threads from 1 to 1024, not 'two' (see --help)"},
      {{"--frames", "1", "--png", "F", "--jobs", "4x"},
       "--jobs takes a number of threads from 1 to 1024, not '4x' (see --help)"},
      {{"--frames", "1", "--png", "F", "--jobs"}, "--jobs needs a value (see --help)"},
      {{"--frames=1", "--png"}, "--png needs a value (see --help)"},
      {{"--frames=", "--png", "F"}, "the frame list is empty (see --help)"},
      {{"--frames=1", "--png="}, "an empty path was given (see --help)"},
      {{"--frames=1", "--png=F", "--jobs=0"},
       "--jobs takes a number of threads from 1 to 1024, not '0' (see --help)"},
      {{"--frames=1", "--png=F", "--loud=1"}, "unknown option '--loud=1' (see --help)"},
      {{"--frames", "-1", "--png", "F"},
       "'-1' is neither a frame number nor a range a-b (see --help)"},
      // An output of a kind named twice: which was meant cannot be told.
      {{"--frames", "1", "--gif", "F/a.gif", "--gif", "F/b.gif"},
       "--gif is given twice (see --help)"},
      {{"--frames", "1", "--png", "F", "--png=F"}, "--png is given twice (see --help)"},
      {{"--frames", "1", "--frames", "2", "--png", "F"}, "--frames is given twice (see --help)"},
      {{"--frames", "1", "--png", "F", "--jobs", "2", "--jobs", "2"},
       "--jobs is given twice (see --help)"},
      // A constant rate factor is for a lossy video only, in its encoder's range.
      {{"--frames", "1", "--gif", "F/x.gif", "--crf", "20"},
       "--crf is for a lossy --video, .mp4 or .webm (see --help)",
       true},
      {{"--frames", "1", "--video", "F/x.mkv", "--crf", "20"},
       "--crf is for a lossy --video, .mp4 or .webm (see --help)",
       true},
      {{"--frames", "1", "--video", "F/x.mp4", "--crf", "52"},
       "--crf takes a number from 0 to 51 for F/x.mp4, not '52' (see --help)",
       true},
      {{"--frames", "1", "--video", "F/x.webm", "--crf=64"},
       "--crf takes a number from 0 to 63 for F/x.webm, not '64' (see --help)",
       true},
      {{"--frames", "1", "--video", "F/x.mp4", "--crf", "-1"},
       "--crf takes a number from 0 to 51 for F/x.mp4, not '-1' (see --help)",
       true},
      {{"--frames", "1", "--video", "F/x.mp4", "--crf", "18.5"},
       "--crf takes a number from 0 to 51 for F/x.mp4, not '18.5' (see --help)",
       true},
      {{"--frames", "1", "--video", "F/x.mp4", "--crf", "18", "--crf", "18"},
       "--crf is given twice (see --help)"},
      {{"--frames", "1", "--video", "F/x.avi"},
       "--video makes .mkv, .mp4 or .webm files, not 'F/x.avi' (see --help)",
       true},
      {{"--frames", "1", "--video", "F/mp4"},
       "--video makes .mkv, .mp4 or .webm files, not 'F/mp4' (see --help)",
       true},
      {{"--frames", "1", "--video", "-"},
       "--video makes .mkv, .mp4 or .webm files, not '-' (see --help)",
       true},
      // Control bytes of an argument are shown escaped, on the one line.
      {{"--frames", "1\n2\x1b[31m", "--png", "F"},
       "'1\\n2\\x1b[31m' is not a frame number (see --help)"},
      {{"--fr\x1b]0;title\x07"
        "ames",
        "1", "--png", "F"},
       "unknown option '--fr\\x1b]0;title\\x07ames' (see --help)"},
  };
  // Static, so the reference stays good after the return and the table is built once.
  return table;
}

TEST(CaptureCommandLine, RefusesWhatCannotBeRunWithOnePrintableLine) {
  for (const Refusal& r : refusals()) {
    const CaptureCommandLine line = read(r.args);
    EXPECT_EQ(line.action, CaptureAction::refuse) << joined(r.args);
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there, and
    // so wrongly count as a control byte.
    EXPECT_TRUE(std::none_of(line.refusal.begin(), line.refusal.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << joined(r.args) << line.refusal;
#if KESTRA1_VIDEO
    // With video support, each row's line must match to the letter.
    EXPECT_EQ(line.refusal, r.line) << joined(r.args);
#else
    // Without it, the rows marked for video may be refused in other words, so for them the test
    // asks just for a refusal with some text.
    if (!r.needs_video) {
      EXPECT_EQ(line.refusal, r.line) << joined(r.args);
    }
    EXPECT_FALSE(line.refusal.empty()) << joined(r.args);
#endif
  }
}

TEST(CaptureCommandLine, AnswersHelpAndVersionWhereTheyCome) {
  struct Case {
    std::vector<std::string> args;
    CaptureAction action;
  };
  // Arguments are taken from left to right and the first that settles the matter wins: --version
  // before --help shows the version, and --loud is refused before --help is reached. A frame list
  // of 0 does not stand in the way of --help, though the same list is refused when the run is
  // otherwise complete.
  for (const Case& c : std::vector<Case>{
           {{"--help"}, CaptureAction::show_help},
           {{"--version"}, CaptureAction::show_version},
           {{"--version", "--help"}, CaptureAction::show_version},
           {{"--frames", "0", "--help"}, CaptureAction::show_help},  // the list is read after
           {{"--loud", "--help"}, CaptureAction::refuse},
           {{"--jobs", "--help"}, CaptureAction::refuse},  // --help is --jobs's value
       }) {
    EXPECT_EQ(read(c.args).action, c.action) << joined(c.args);
  }
}

TEST(CaptureCommandLine, TakesEachValueApartOrJoined) {
  for (const bool joined_values : {false, true}) {
    // The same options go through both spellings and must give the same result; the trace names
    // the spelling in a failure.
    SCOPED_TRACE(joined_values ? "--name=value" : "--name value");
    const std::vector<std::pair<std::string, std::string>> options = {{"--frames", "1-2,5"},
                                                                      {"--png", "stills"},
                                                                      {"--gif", "p.gif"},
                                                                      {"--apng", "p.png"},
                                                                      {"--jobs", "3"}};
    std::vector<std::string> args;
    for (const auto& [name, value] : options) {
      if (joined_values) {
        args.push_back(name);
        // Name, equals sign and value become a single argument, as in --jobs=3, where the other
        // branch adds two.
        args.back() += '=';
        args.back() += value;
      } else {
        args.insert(args.end(), {name, value});
      }
    }
    const CaptureCommandLine line = read(args);
    // Stops here on a refusal, with its reason printed, as the values below mean something only
    // for a run.
    ASSERT_EQ(line.action, CaptureAction::run) << line.refusal;
    EXPECT_EQ(line.outputs.png_folder, "stills");
    EXPECT_EQ(line.outputs.gif_path, "p.gif");
    EXPECT_EQ(line.outputs.apng_path, "p.png");
    // Not among the options given, so it must stay empty.
    EXPECT_EQ(line.outputs.video_path, "");
    EXPECT_EQ(line.jobs, 3);
    // An ASSERT, because the next lines read through the optional.
    ASSERT_TRUE(line.frames.has_value());
    // 1-2,5 stands for frames 1, 2 and 5: three frames, the last of them 5.
    EXPECT_EQ(line.frames->count(), 3);
    EXPECT_EQ(line.frames->last(), 5);
  }
  // Without --jobs, the number of cores passed in by read() comes back unchanged.
  EXPECT_EQ(read({"--frames", "1", "--png", "F"}).jobs, cores) << "one job a core unless told";
}

}  // namespace
}  // namespace app
