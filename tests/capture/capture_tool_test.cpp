// kestra1-capture end to end: run it, read back what it wrote.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "front_ends/recorder/recorder.h"
#include "machine/front_end.h"
#include "tests/support/process.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<std::array<std::uint8_t, 3>> palette;
};

Picture read_indexed_png(const fs::path& path) {
  Picture picture;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return picture;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    ADD_FAILURE() << "bad PNG " << path;
    return Picture{};
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png_get_bit_depth(png, info), 8);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  png_bytepp rows = png_get_rows(png, info);
  for (int y = 0; y < picture.height; ++y) {
    picture.indices.insert(picture.indices.end(), rows[y], rows[y] + picture.width);
  }
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  for (int i = 0; i < count; ++i) {
    picture.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return picture;
}

class CaptureTool : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kestra1-capture-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static test_support::ProcessResult capture(std::vector<std::string> args) {
    args.insert(args.begin(), KESTRA1_CAPTURE_PATH);
    return run_process(args);
  }

  [[nodiscard]] std::vector<std::string> names_in_folder() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Whether a file of the folder other than target grows past `bytes`
  // within a generous deadline: the temporary file the tool writes.
  // However loaded the machine: a deadline, not a measure of speed.
  [[nodiscard]] bool temporary_grows_past(const fs::path& target, std::uintmax_t bytes) const {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < give_up) {
      for (const auto& entry : fs::directory_iterator(folder_)) {
        std::error_code error;
        if (entry.path() != target && entry.file_size(error) > bytes && !error) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  fs::path folder_;
};

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Starts kestra1-capture without waiting, with the default disposition of
// each ending signal, as from an interactive shell, but for `ignored`,
// which it starts with ignored, as under nohup; standard output and error
// go to output when it is given.
pid_t start_capture(const std::vector<std::string>& args, int output = -1, int ignored = 0) {
  std::vector<std::string> strings = {KESTRA1_CAPTURE_PATH};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& text : strings) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1}) {
    if (number != ignored) {
      sigaddset(&defaults, number);
    }
  }
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  }
  // An ignored disposition is what a new program inherits.
  struct sigaction found {};
  if (ignored != 0) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(ignored, &ignore, &found);
  }
  pid_t child = -1;
  if (::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
    child = -1;
  }
  if (ignored != 0) {
    ::sigaction(ignored, &found, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return child;
}

// The signal that ended the child; 0 when it exited.
int signal_that_ended(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    return -1;
  }
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// While it lives, programs started leave faults and aborts to the signal's
// own end, as a build without sanitizers does, and dump no core.
class SanitizersLeaveFaults {
 public:
  SanitizersLeaveFaults() {
    for (Saved& saved : saved_) {
      const char* value = std::getenv(saved.name);
      saved.had = value != nullptr;
      saved.value = value != nullptr ? value : "";
      const std::string options =
          (saved.had ? saved.value + ":" : std::string()) +
          "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
          "disable_coredump=1";
      ::setenv(saved.name, options.c_str(), 1);
    }
    ::getrlimit(RLIMIT_CORE, &core_);
    const struct rlimit none { 0, core_.rlim_max };
    ::setrlimit(RLIMIT_CORE, &none);
  }
  ~SanitizersLeaveFaults() {
    for (const Saved& saved : saved_) {
      if (saved.had) {
        ::setenv(saved.name, saved.value.c_str(), 1);
      } else {
        ::unsetenv(saved.name);
      }
    }
    ::setrlimit(RLIMIT_CORE, &core_);
  }
  SanitizersLeaveFaults(const SanitizersLeaveFaults&) = delete;
  SanitizersLeaveFaults& operator=(const SanitizersLeaveFaults&) = delete;

 private:
  struct Saved {
    const char* name;
    bool had = false;
    std::string value{};
  };
  Saved saved_[2] = {{"ASAN_OPTIONS"}, {"UBSAN_OPTIONS"}};
  struct rlimit core_ {};
};

// The child's exit code once it has ended; -1 when a signal ended it.
int exit_code_of(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CaptureTool, WritesEachWantedFrameAsAnIndexedPng) {
  const auto result = capture({"--frames", "1,107,17121", "--png", folder_.string()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output, "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"frame-00001.png", "frame-00107.png", "frame-17121.png"}));

  const Picture first = read_indexed_png(folder_ / "frame-00001.png");
  ASSERT_EQ(first.width, 320);
  ASSERT_EQ(first.height, 200);
  EXPECT_EQ(std::accumulate(first.indices.begin(), first.indices.end(), 0L), 7339840L);
  EXPECT_EQ(std::vector<std::uint8_t>(first.indices.begin(), first.indices.begin() + 16),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 254, 254, 254, 253, 253,
                                       253}));
  EXPECT_EQ(read_indexed_png(folder_ / "frame-17121.png").indices, first.indices);
  EXPECT_EQ(read_indexed_png(folder_ / "frame-00107.png").indices[0], 159);

  // The four ramps through (v * 255 + 31) / 63, entry 255 black.
  ASSERT_EQ(first.palette.size(), 256U);
  const std::pair<int, std::array<std::uint8_t, 3>> colours[] = {
      {0, {0, 0, 0}},       {1, {4, 0, 0}},      {63, {255, 0, 0}},
      {64, {0, 0, 0}},      {66, {8, 4, 0}},     {127, {255, 130, 0}},
      {191, {130, 255, 0}}, {254, {0, 65, 251}}, {255, {0, 0, 0}}};
  for (const auto& [entry, rgb] : colours) {
    EXPECT_EQ(first.palette[entry], rgb) << "entry " << entry;
  }
}

TEST_F(CaptureTool, WritesALoopingGifOfTheFramesLosslessly) {
  const fs::path gif_path = folder_ / "plasma.gif";
  const auto result =
      capture({"--frames", "1-3", "--gif", gif_path.string(), "--png", folder_.string()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  // Both follow the umask, like any other file the user makes.
  EXPECT_EQ(fs::status(gif_path).permissions(),
            fs::status(folder_ / "frame-00001.png").permissions());
  int error = 0;
  GifFileType* gif = DGifOpenFileName(gif_path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 3);
  EXPECT_EQ(gif->SWidth, 320);
  EXPECT_EQ(gif->SHeight, 200);
  // giflib files the extensions before the first picture under it.
  bool loops = false;
  const SavedImage& first = gif->SavedImages[0];
  for (int i = 0; i < first.ExtensionBlockCount; ++i) {
    const ExtensionBlock& block = first.ExtensionBlocks[i];
    loops = loops || (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                      std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0");
  }
  EXPECT_TRUE(loops);
  for (int n = 0; n < 3; ++n) {
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, n, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 2) << n;
    const SavedImage& image = gif->SavedImages[n];
    const Picture png = read_indexed_png(folder_ / ("frame-0000" + std::to_string(n + 1) + ".png"));
    EXPECT_EQ(std::vector<std::uint8_t>(image.RasterBits, image.RasterBits + 64000), png.indices)
        << n;
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->ColorCount, 256);
    for (int c = 0; c < 256; ++c) {
      EXPECT_EQ((std::array<std::uint8_t, 3>{map->Colors[c].Red, map->Colors[c].Green,
                                             map->Colors[c].Blue}),
                png.palette[c]);
    }
  }
  DGifCloseFile(gif, &error);
}

TEST_F(CaptureTool, RefusesBadInputWithOneLineAndLeavesNoFile) {
  const std::string folder = folder_.string();
  const std::string file_as_folder = (folder_ / "plain-file").string();
  std::FILE* plain = std::fopen(file_as_folder.c_str(), "w");
  ASSERT_NE(plain, nullptr);
  std::fclose(plain);
  // What only the file system can say, when the capture prepares its
  // outputs; the command line's own refusals are rows of the parser's table
  // (tests/app/capture_command_line_test.cpp), of which a few are run here
  // too, to see the program print the parser's line and touch nothing.
  const std::vector<std::vector<std::string>> cases = {
      {"--frames", "1", "--png", (folder_ / "missing" / "deeper").string()},
      // The folder made for the stills goes again when the run is refused.
      {"--frames", "1", "--png", (folder_ / "made").string(), "--gif",
       (folder_ / "missing" / "x.gif").string()},
      {"--frames", "1", "--png", file_as_folder},
      {"--frames", "1", "--gif", file_as_folder + "/x.gif"},
      // Refused before the first of the frames is computed.
      {"--frames", "1-17120", "--gif", folder},
      {"--frames", "1-17120", "--gif", folder + "/"},
      {"--frames", "1-17120", "--gif", (folder_ / "missing" / "x.gif").string()},
      // Standard output takes a video that streams, not an MP4.
      {"--frames", "1", "--video", "-.mp4"},
      {"--frames", "1", "--video", "-.MP4"},
      {"--frames", "1-17120", "--apng", folder},
      {"--frames", "1-17120", "--video", (folder_ / "missing" / "x.mp4").string()},
      {"--frames", "1", "--gif", (folder_ / "missing\r\x1b[2J" / "x.gif").string()},
      // The parser's refusals, as the program prints them.
      {"--png", folder},
      {"--frames", "1", "--png", folder, "--loud"},
      {"--frames", "1\n2\x1b[31m", "--png", folder},
      {"--fr\x1b]0;title\x07"
       "ames",
       "1", "--png", folder},
  };

  for (const auto& args : cases) {
    const auto result = capture(args);
    std::string joined;
    for (const auto& a : args) {
      joined += "'" + a + "' ";
    }
    EXPECT_EQ(result.exit_status, 2) << joined;
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
        << joined << result.standard_error;
    EXPECT_TRUE(std::none_of(result.standard_error.begin(), result.standard_error.end() - 1,
                             [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        << joined << result.standard_error;
    EXPECT_TRUE(result.standard_error.starts_with("kestra1-capture: ")) << result.standard_error;
    EXPECT_EQ(result.standard_output, "") << joined;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"plain-file"}) << joined;
  }
}

TEST_F(CaptureTool, ExplainsItselfAndItsGifPace) {
  const auto help = capture({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.standard_output.find("--frames LIST"), std::string::npos);
  EXPECT_NE(help.standard_output.find("50 frames a second"), std::string::npos);
  const auto version = capture({"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_TRUE(version.standard_output.starts_with("kestra1-capture ")) << version.standard_output;
}

TEST_F(CaptureTool, EscapesControlBytesByName) {
  const auto result = capture({"--frames", "1\n\x1b[31m\x7f", "--png", folder_.string()});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.standard_error.find("1\\n\\x1b[31m\\x7f"), std::string::npos)
      << result.standard_error;
}

// What the GIF target is decides how it is written; whatever it is stays
// what it was, and nothing else is left in its folder.
TEST_F(CaptureTool, WritesTheGifThroughWhatTheTargetIs) {
  const fs::path reference = folder_ / "reference.gif";
  ASSERT_EQ(capture({"--frames", "1-2", "--gif", reference.string()}).exit_status, 0);
  const std::string gif = file_bytes(reference);
  ASSERT_TRUE(gif.starts_with("GIF89a"));

  struct Case {
    const char* what;
    // Makes the target in the folder and returns what to pass as --gif.
    std::function<std::string(const fs::path&)> make;
    // Checks the folder afterwards, given the bytes captured on standard output.
    std::function<void(const fs::path&, const std::string&)> check;
    // Everything in the folder afterwards.
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a symbolic link to a file: the file is replaced, the link stays",
       [](const fs::path& f) {
         write_file(f / "old.gif", "old");
         fs::create_symlink("old.gif", f / "link.gif");
         return (f / "link.gif").string();
       },
       [&gif](const fs::path& f, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(f / "link.gif"));
         EXPECT_EQ(fs::read_symlink(f / "link.gif"), "old.gif");
         EXPECT_EQ(file_bytes(f / "old.gif"), gif);
       },
       {"link.gif", "old.gif"}},
      {"a symbolic link to a name not yet there: the file is made, the link stays",
       [](const fs::path& f) {
         fs::create_directory(f / "sub");
         fs::create_symlink("sub/new.gif", f / "link.gif");
         return (f / "link.gif").string();
       },
       [&gif](const fs::path& f, const std::string&) {
         EXPECT_TRUE(fs::is_symlink(f / "link.gif"));
         EXPECT_EQ(file_bytes(f / "sub" / "new.gif"), gif);
         EXPECT_EQ(std::distance(fs::directory_iterator(f / "sub"), fs::directory_iterator()), 1);
       },
       {"link.gif", "sub"}},
      {"standard output",
       [](const fs::path&) { return std::string("-"); },
       [&gif](const fs::path&, const std::string& out) { EXPECT_EQ(out, gif); },
       {}},
      {"a name of 250 bytes",
       [](const fs::path& f) { return (f / (std::string(246, 'n') + ".gif")).string(); },
       [&gif](const fs::path& f, const std::string&) {
         EXPECT_EQ(file_bytes(f / (std::string(246, 'n') + ".gif")), gif);
       },
       {std::string(246, 'n') + ".gif"}},
      {"a name of 255 bytes, the longest there is",
       [](const fs::path& f) { return (f / (std::string(251, 'n') + ".gif")).string(); },
       [&gif](const fs::path& f, const std::string&) {
         EXPECT_EQ(file_bytes(f / (std::string(251, 'n') + ".gif")), gif);
       },
       {std::string(251, 'n') + ".gif"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string target = c.make(folder_);
    const auto result = capture({"--frames", "1-2", "--gif", target});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    c.check(folder_, result.standard_output);
    EXPECT_EQ(names_in_folder(), c.names) << "no file but the target's";
  }
}

TEST_F(CaptureTool, WritesStraightThroughAFifoToItsReader) {
  const fs::path fifo = folder_ / "player";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string read_back;
  std::thread reader([&] { read_back = file_bytes(fifo); });
  const auto result = capture({"--frames", "1-2", "--gif", fifo.string()});
  reader.join();
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  ASSERT_EQ(capture({"--frames", "1-2", "--gif", (folder_ / "reference.gif").string()}).exit_status,
            0);
  EXPECT_EQ(read_back, file_bytes(folder_ / "reference.gif"));
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(names_in_folder(), (std::vector<std::string>{"player", "reference.gif"}));
}

TEST_F(CaptureTool, WritesStraightThroughACharacterDevice) {
  // A null device of its own, so the test never touches the system's.
  const fs::path device = folder_ / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    ASSERT_TRUE(errno == EPERM || errno == EACCES) << std::strerror(errno);
    GTEST_SKIP() << "mknod is not permitted here";
  }
  const auto result = capture({"--frames", "1-2", "--gif", device.string()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  struct stat info {};
  ASSERT_EQ(::lstat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_rdev, makedev(1, 3));
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{"null"});
}

// Interrupted during a long capture: the temporary file goes, the existing
// target stays as it was, and the exit status names the signal: an ending
// signal's 128 + its number, any other fatal signal's as that signal ends
// a process.
TEST_F(CaptureTool, AnEndingSignalRemovesTheUnfinishedFileAndLeavesTheTarget) {
  // A sanitizer's own report of a fault would stand in for the signal's end.
  const SanitizersLeaveFaults leave_faults;
  const std::pair<const char*, const char*> outputs[] = {
      {"--gif", "plasma.gif"}, {"--apng", "plasma.png"}, {"--video", "plasma.mkv"}};
  for (const auto& [option, name] : outputs) {
    for (const int signal_number :
         {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1, SIGSEGV, SIGQUIT, SIGABRT}) {
      SCOPED_TRACE(std::string(name) + ", signal " + std::to_string(signal_number));
      const fs::path target = folder_ / name;
      write_file(target, "the user's own picture");
      const pid_t child = start_capture({"--frames", "1-17120", option, target.string()});
      ASSERT_GT(child, 0);
      // Wait until it is writing its temporary file: until the first bytes
      // land in it, which for Matroska is after its first cluster of a few
      // seconds of video, a long while on a loaded machine.
      const bool writing = temporary_grows_past(target, 0);
      if (!writing) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
      }
      ASSERT_TRUE(writing) << "no temporary file was written to within 120 s";
      ::kill(child, signal_number);
      const bool ending =
          signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
      if (ending) {
        EXPECT_EQ(exit_code_of(child), 128 + signal_number);
      } else {
        EXPECT_EQ(signal_that_ended(child), signal_number);
      }
      EXPECT_EQ(names_in_folder(), std::vector<std::string>{name});
      EXPECT_EQ(file_bytes(target), "the user's own picture");
      fs::remove(target);
    }
  }
}

// Started with one ending signal ignored, the tool keeps it ignored and
// ends on the others as ever.
TEST_F(CaptureTool, AnEndingSignalIgnoredAtStartStaysIgnored) {
  for (const int ignored : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("ignored " + std::to_string(ignored));
    const int ending = ignored == SIGTERM ? SIGINT : SIGTERM;
    const fs::path target = folder_ / "plasma.gif";
    const pid_t child =
        start_capture({"--frames", "1-17120", "--gif", target.string()}, -1, ignored);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(temporary_grows_past(target, 1'000'000)) << "no temporary file grew";
    ::kill(child, ignored);
    // Still writing after the ignored signal: its file goes on growing.
    EXPECT_TRUE(temporary_grows_past(target, 2'000'000)) << "it stopped at the ignored signal";
    ::kill(child, ending);
    EXPECT_EQ(exit_code_of(child), 128 + ending);
    EXPECT_EQ(names_in_folder(), std::vector<std::string>{});
  }
}

// A reader that stops early (`| head -c 100`) ends the tool by SIGPIPE,
// and the video it was writing beside goes with it.
TEST_F(CaptureTool, AReaderThatStopsEarlyLeavesNoUnfinishedFile) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const fs::path video = folder_ / "big.mkv";
  const pid_t child =
      start_capture({"--frames", "1-17120", "--gif", "-", "--video", video.string()}, ends[1]);
  ::close(ends[1]);
  ASSERT_GT(child, 0);
  std::string head(100, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t length = ::read(ends[0], head.data() + got, head.size() - got);
    if (length <= 0) {
      break;
    }
    got += static_cast<std::size_t>(length);
  }
  // The video's temporary file is made before the first frame.
  EXPECT_EQ(names_in_folder().size(), 1U);
  ::close(ends[0]);
  EXPECT_EQ(signal_that_ended(child), SIGPIPE);
  EXPECT_TRUE(head.starts_with("GIF89a")) << head;
  EXPECT_EQ(names_in_folder(), std::vector<std::string>{});
}

TEST_F(CaptureTool, WillNotWriteAGifOntoTheTerminal) {
  const auto [master, terminal] = test_support::open_pseudo_terminal();
  ASSERT_GE(master, 0);
  const pid_t child = start_capture({"--frames", "1", "--gif", "-"}, terminal);
  ::close(terminal);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::string shown(4096, '\0');
  const ssize_t length = ::read(master, shown.data(), shown.size());
  ::close(master);
  shown.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(shown.starts_with("kestra1-capture: will not write a picture to the terminal"))
      << shown;
  EXPECT_EQ(shown.find("GIF8"), std::string::npos);
}

// Readers the project did not write: FFmpeg's own tools, from Debian.
constexpr const char* ffprobe_path = "/usr/bin/ffprobe";
constexpr const char* ffmpeg_path = "/usr/bin/ffmpeg";

// What ffprobe says of the first video stream, its packets counted (each one frame).
std::map<std::string, std::string> probe_video(const fs::path& path) {
  constexpr const char* fields_wanted =
      "stream=codec_name,width,height,pix_fmt,sample_aspect_ratio,display_aspect_ratio,"
      "r_frame_rate,avg_frame_rate,nb_read_packets";
  const auto result = run_process({ffprobe_path, "-v", "error", "-select_streams", "v:0",
                                   "-count_packets", "-show_entries", fields_wanted, "-of",
                                   "default=noprint_wrappers=1", path.string()});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start < result.standard_output.size()) {
    std::size_t end = result.standard_output.find('\n', start);
    if (end == std::string::npos) {
      end = result.standard_output.size();
    }
    const std::string line = result.standard_output.substr(start, end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) {
      fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    start = end + 1;
  }
  return fields;
}

using Rgb = std::vector<std::uint8_t>;

// The chosen frames, counted from 0, as FFmpeg decodes them to 8-bit RGB.
std::vector<Rgb> decode_frames(const fs::path& path, const std::vector<int>& frames, int width,
                               int height) {
  std::string select = "select=";
  for (const int frame : frames) {
    select += (frame == frames.front() ? "eq(n\\," : "+eq(n\\,") + std::to_string(frame) + ")";
  }
  const auto result =
      run_process({ffmpeg_path, "-v", "error", "-i", path.string(), "-vf", select, "-fps_mode",
                   "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  const auto frame_size = static_cast<std::size_t>(width) * height * 3;
  EXPECT_EQ(result.standard_output.size(), frame_size * frames.size());
  std::vector<Rgb> decoded;
  for (std::size_t at = 0; at + frame_size <= result.standard_output.size(); at += frame_size) {
    decoded.emplace_back(
        result.standard_output.begin() + static_cast<std::ptrdiff_t>(at),
        result.standard_output.begin() + static_cast<std::ptrdiff_t>(at + frame_size));
  }
  return decoded;
}

// A picture as a display shows it, each pixel scaled by nearest neighbour
// (the source pixel under the centre of each target pixel) to width x height.
Rgb shown(const Picture& picture, int width, int height) {
  Rgb rgb;
  rgb.reserve(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    const int source_y = (2 * y + 1) * picture.height / (2 * height);
    for (int x = 0; x < width; ++x) {
      const int source_x = (2 * x + 1) * picture.width / (2 * width);
      const auto& colour =
          picture.palette[picture.indices[static_cast<std::size_t>(source_y) * picture.width +
                                          source_x]];
      rgb.insert(rgb.end(), colour.begin(), colour.end());
    }
  }
  return rgb;
}

double psnr_db(const Rgb& a, const Rgb& b) {
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double difference = static_cast<double>(a[i]) - b[i];
    squares += difference * difference;
  }
  const double mean = squares / static_cast<double>(a.size());
  return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

fs::path png_of_frame(const fs::path& folder, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05d.png", frame);
  return folder / name;
}

struct PngChunk {
  std::string type;
  std::string data;
};

std::vector<PngChunk> read_png_chunks(const std::string& file) {
  std::vector<PngChunk> chunks;
  const auto number_at = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      value = value << 8 | static_cast<unsigned char>(file[at + i]);
    }
    return value;
  };
  std::size_t at = 8;
  while (at + 12 <= file.size()) {
    const std::uint32_t length = number_at(at);
    if (at + 12 + length > file.size()) {
      ADD_FAILURE() << "a chunk runs past the end of the file";
      break;
    }
    const std::string type_and_data = file.substr(at + 4, 4 + length);
    EXPECT_EQ(number_at(at + 8 + length),
              crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()),
                    static_cast<uInt>(type_and_data.size())))
        << type_and_data.substr(0, 4);
    chunks.push_back({type_and_data.substr(0, 4), type_and_data.substr(4)});
    at += 12 + length;
  }
  return chunks;
}

std::uint32_t number_in(const std::string& data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value = value << 8 | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// The types of an MP4's top-level boxes in file order, joined by spaces. A
// box's size counts its own 8-byte header; 1 says a 64-bit size follows it,
// 0 that it runs to the end of the file.
std::string top_level_boxes(const std::string& file) {
  std::string types;
  std::size_t at = 0;
  while (at < file.size()) {
    if (file.size() - at < 8) {
      ADD_FAILURE() << "a box header cut short at " << at << " in " << types;
      break;
    }
    std::uint64_t size = number_in(file, at, 4);
    if (size == 1 && file.size() - at >= 16) {
      size = std::uint64_t{number_in(file, at + 8, 4)} << 32 | number_in(file, at + 12, 4);
    } else if (size == 0) {
      size = file.size() - at;
    }
    if (!types.empty()) {
      types += ' ';
    }
    types.append(file, at + 4, 4);
    if (size < 8 || size > file.size() - at) {
      ADD_FAILURE() << "a box of " << size << " bytes at " << at << " in " << types;
      break;
    }
    at += size;
  }
  return types;
}

TEST_F(CaptureTool, WritesAnAnimatedPngAtTheTruePaceLosslessly) {
  const fs::path apng = folder_ / "plasma.png";
  const auto result = capture(
      {"--frames", "1-3,107", "--apng", apng.string(), "--png", folder_.string(), "--jobs", "3"});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output, "");
  const int frames[] = {1, 2, 3, 107};

  const auto stream = probe_video(apng);
  EXPECT_EQ(stream.at("codec_name"), "apng");
  EXPECT_EQ(stream.at("width"), "320");
  EXPECT_EQ(stream.at("height"), "200");
  EXPECT_EQ(stream.at("nb_read_packets"), "4");
  const auto decoded = decode_frames(apng, {0, 1, 2, 3}, 320, 200);
  ASSERT_EQ(decoded.size(), 4U);
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_TRUE(decoded[n] == shown(read_indexed_png(png_of_frame(folder_, frames[n])), 320, 200))
        << "frame " << frames[n];
  }
  // FFmpeg counts APNG time in 10 us units: 500/35043 s is 1,427 of them.
  const auto packets = run_process({ffprobe_path, "-v", "error", "-show_entries", "packet=duration",
                                    "-of", "csv=p=0", apng.string()});
  EXPECT_EQ(packets.standard_output, "1427\n1427\n1427\n1427\n");
  // A viewer that knows no animation shows the first frame.
  EXPECT_EQ(read_indexed_png(apng).indices, read_indexed_png(png_of_frame(folder_, 1)).indices);

  // The animation chunks, each numbered in turn, every frame 500/35043 s.
  const std::vector<PngChunk> chunks = read_png_chunks(file_bytes(apng));
  std::vector<std::string> types;
  types.reserve(chunks.size());
  for (const PngChunk& chunk : chunks) {
    types.push_back(chunk.type);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "PLTE", "fcTL", "IDAT", "fcTL", "fdAT",
                                             "fcTL", "fdAT", "fcTL", "fdAT", "IEND"}));
  ASSERT_EQ(chunks.size(), 12U);
  EXPECT_EQ(number_in(chunks[1].data, 0, 4), 4U);  // frames
  EXPECT_EQ(number_in(chunks[1].data, 4, 4), 0U);  // loops for ever
  std::uint32_t sequence = 0;
  for (std::size_t i = 3; i < 11; ++i) {
    if (chunks[i].type == "IDAT") {
      continue;  // the still picture's data is not numbered
    }
    EXPECT_EQ(number_in(chunks[i].data, 0, 4), sequence++) << i;
    if (chunks[i].type == "fcTL") {
      ASSERT_EQ(chunks[i].data.size(), 26U);
      EXPECT_EQ(number_in(chunks[i].data, 4, 4), 320U);
      EXPECT_EQ(number_in(chunks[i].data, 8, 4), 200U);
      EXPECT_EQ(number_in(chunks[i].data, 12, 8), 0U);    // at the top left
      EXPECT_EQ(number_in(chunks[i].data, 20, 2), 500U);  // delay numerator
      EXPECT_EQ(number_in(chunks[i].data, 22, 2), 35043U);
      EXPECT_EQ(number_in(chunks[i].data, 24, 2), 0U);  // no disposal, drawn over all
    }
  }
}

// Frames from across the whole cycle (it repeats every 17,120): each still
// and each frame of the animation is the frame the program computes, in its
// colours; the files are the same from one thread as from eight; and they
// are small. The bounds are the sizes these frames take in the chosen
// setting (2,653 and 1,870 bytes a frame) with a margin: a filter or level
// lost would make them several times larger.
TEST_F(CaptureTool, StillsAndAnimationAcrossTheCycleAreExactSmallAndTheSameForAnyJobs) {
  constexpr double most_png_bytes = 2900;
  constexpr double most_apng_bytes_a_frame = 2100;
  front_ends::recorder::Recorder recorder;
  std::string frame_list;
  for (int frame = 1; frame <= 17120; frame += 1070) {
    recorder.frames_to_keep.insert(frame);
    if (!frame_list.empty()) {
      frame_list += ',';
    }
    frame_list += std::to_string(frame);
  }
  recorder.key_script[16051] = {0x01};  // Esc
  test_support::run_animation_on(recorder);
  ASSERT_EQ(recorder.kept_frames.size(), 16U);

  std::map<std::string, std::string> first;
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    const fs::path out = folder_ / (std::string("jobs-") + jobs);
    fs::create_directories(out);
    const fs::path apng = folder_ / (std::string("plasma-") + jobs + ".png");
    const auto result = capture(
        {"--frames", frame_list, "--png", out.string(), "--apng", apng.string(), "--jobs", jobs});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) {
      files[entry.path().filename().string()] = file_bytes(entry.path());
    }
    files["apng"] = file_bytes(apng);
    if (first.empty()) {
      first = files;
    } else {
      EXPECT_TRUE(files == first);
    }
  }
  ASSERT_EQ(first.size(), 17U);

  double png_bytes = 0;
  std::vector<int> positions;
  std::vector<Rgb> shown_frames;
  for (const auto& [number, frame] : recorder.kept_frames) {
    SCOPED_TRACE("frame " + std::to_string(number));
    const fs::path still = png_of_frame(folder_ / "jobs-1", number);
    png_bytes += static_cast<double>(fs::file_size(still));
    const Picture picture = read_indexed_png(still);
    EXPECT_TRUE(picture.indices == frame.frame_memory);
    ASSERT_EQ(picture.palette.size(), 256U);
    for (int i = 0; i < 256; ++i) {
      const machine::DisplayColour colour = machine::display_colour(frame.dac[i]);
      EXPECT_EQ(picture.palette[i],
                (std::array<std::uint8_t, 3>{colour.red, colour.green, colour.blue}));
    }
    positions.push_back(static_cast<int>(positions.size()));
    shown_frames.push_back(shown(picture, 320, 200));
  }
  const fs::path apng = folder_ / "plasma-1.png";
  const auto decoded = decode_frames(apng, positions, 320, 200);
  ASSERT_EQ(decoded.size(), shown_frames.size());
  for (std::size_t n = 0; n < decoded.size(); ++n) {
    EXPECT_TRUE(decoded[n] == shown_frames[n]) << "animation frame " << n;
  }

  const double frames = static_cast<double>(recorder.kept_frames.size());
  EXPECT_LT(png_bytes / frames, most_png_bytes);
  // What the animation adds a frame, once its header and palette are told.
  const double apng_bytes_a_frame =
      (static_cast<double>(fs::file_size(apng)) - static_cast<double>(png_bytes) / frames) /
      (frames - 1);
  EXPECT_LT(apng_bytes_a_frame, most_apng_bytes_a_frame);
}

struct VideoCase {
  const char* name;
  const char* codec;
  const char* pixel_format;
  int width;
  int height;
  const char* pixel_shape;
  // MP4 keeps the rate exactly. Matroska keeps a frame's length in whole
  // nanoseconds, 14,268,123, which FFmpeg reads back as 23,549 / 336 Hz.
  const char* frame_rate;
  bool lossless;
  // The MP4's index (its 'moov' box) before its frames ('mdat'), so that a
  // player can start while the rest is still coming.
  bool index_first;
};

// Frames 1-150 span two groups of pictures, encoded apart: what is decoded
// across the seam is as good as anywhere else, and the file is the same
// from one thread as from three.
TEST_F(CaptureTool, WritesEachKindOfVideoAtTheTrueRate) {
  const fs::path pictures = folder_ / "pictures";
  fs::create_directories(pictures);
  ASSERT_EQ(capture({"--frames", "1-150", "--png", pictures.string()}).exit_status, 0);
  const VideoCase cases[] = {
      {"plasma.mkv", "ffv1", "bgr0", 320, 200, "5:6", "23549/336", true, false},
      {"plasma.mp4", "h264", "yuv420p", 1280, 960, "1:1", "125875/1796", false, true},
      {"plasma.webm", "vp9", "yuv420p", 1280, 960, "1:1", "23549/336", false, false},
  };
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path video = folder_ / c.name;
    const auto result = capture({"--frames", "1-150", "--video", video.string(), "--jobs", "3"});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, "");
    const std::string bytes = file_bytes(video);
    if (c.index_first) {
      const std::string boxes = top_level_boxes(bytes);
      const std::size_t index = boxes.find("moov");
      ASSERT_NE(index, std::string::npos) << boxes;
      EXPECT_LT(index, boxes.find("mdat")) << boxes;
    }

    const auto stream = probe_video(video);
    EXPECT_EQ(stream.at("codec_name"), c.codec);
    EXPECT_EQ(stream.at("pix_fmt"), c.pixel_format);
    EXPECT_EQ(stream.at("width"), std::to_string(c.width));
    EXPECT_EQ(stream.at("height"), std::to_string(c.height));
    EXPECT_EQ(stream.at("sample_aspect_ratio"), c.pixel_shape);
    EXPECT_EQ(stream.at("display_aspect_ratio"), "4:3");
    EXPECT_EQ(stream.at("r_frame_rate"), c.frame_rate);
    EXPECT_EQ(stream.at("avg_frame_rate"), c.frame_rate);
    EXPECT_EQ(stream.at("nb_read_packets"), "150");

    const std::vector<int> frames = {0, 139, 140, 149};
    const auto decoded = decode_frames(video, frames, c.width, c.height);
    ASSERT_EQ(decoded.size(), frames.size());
    for (std::size_t n = 0; n < frames.size(); ++n) {
      const Rgb expected =
          shown(read_indexed_png(png_of_frame(pictures, frames[n] + 1)), c.width, c.height);
      if (c.lossless) {
        EXPECT_TRUE(decoded[n] == expected) << "frame " << frames[n] + 1;
      } else {
        // Close, though yuv420p keeps colour at half the resolution: where
        // a full red meets black across a 2 x 2 block, both are mixed. A
        // frame off by one, or colours through the wrong matrix, fall far
        // below this.
        EXPECT_GT(psnr_db(decoded[n], expected), 32.0) << "frame " << frames[n] + 1;
      }
    }

    const fs::path one_thread = folder_ / (std::string("one-thread-") + c.name);
    ASSERT_EQ(
        capture({"--frames", "1-150", "--video", one_thread.string(), "--jobs", "1"}).exit_status,
        0);
    EXPECT_TRUE(file_bytes(one_thread) == bytes);
    fs::remove(one_thread);
    fs::remove(video);
  }
}

// When each packet of the file is shown, in seconds, as ffprobe reads it.
std::vector<double> packet_times(const fs::path& path) {
  const auto result =
      run_process({ffprobe_path, "-v", "error", "-select_streams", "v:0", "-show_entries",
                   "packet=pts_time", "-of", "csv=p=0", path.string()});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  std::vector<double> times;
  std::size_t start = 0;
  while (start < result.standard_output.size()) {
    std::size_t end = result.standard_output.find('\n', start);
    end = end == std::string::npos ? result.standard_output.size() : end;
    times.push_back(std::stod(result.standard_output.substr(start, end - start)));
    start = end + 1;
  }
  std::sort(times.begin(), times.end());  // a video's packets come in decoding order
  return times;
}

TEST_F(CaptureTool, CalmHoldsEachFrameForTwoRefreshesInEveryMotionPicture) {
  const std::vector<int> frames = {0, 1, 2, 3, 4, 5};
  const double calm_frame_seconds = 2 * 1796.0 / 125875.0;  // 28.5 ms
  for (const char* name : {"plasma.png", "plasma.mkv", "plasma.mp4", "plasma.webm"}) {
    SCOPED_TRACE(name);
    const bool apng = std::string(name) == "plasma.png";
    const fs::path full = folder_ / (std::string("full-") + name);
    const fs::path calm = folder_ / (std::string("calm-") + name);
    const char* option = apng ? "--apng" : "--video";
    ASSERT_EQ(capture({"--frames", "1-6", option, full.string()}).exit_status, 0);
    const auto result = capture({"--calm", "--frames", "1-6", option, calm.string()});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    const std::vector<double> times = packet_times(calm);
    ASSERT_EQ(times.size(), frames.size());
    for (std::size_t n = 0; n < times.size(); ++n) {
      // Within the container's own rounding (a millisecond in Matroska).
      EXPECT_NEAR(times[n] - times[0], static_cast<double>(n) * calm_frame_seconds, 0.0006)
          << "frame " << n + 1;
    }
    if (std::string(name) == "plasma.mp4") {  // the others keep milliseconds
      EXPECT_EQ(probe_video(calm).at("avg_frame_rate"), "125875/3592");
    }
    // The same pictures, only held longer.
    const int width = std::stoi(probe_video(full).at("width"));
    const int height = std::stoi(probe_video(full).at("height"));
    EXPECT_TRUE(decode_frames(calm, frames, width, height) ==
                decode_frames(full, frames, width, height));
    fs::remove(full);
    fs::remove(calm);
  }
  const fs::path gif_path = folder_ / "calm.gif";
  ASSERT_EQ(capture({"--calm", "--frames", "1-3", "--gif", gif_path.string()}).exit_status, 0);
  int error = 0;
  GifFileType* gif = DGifOpenFileName(gif_path.c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 3);
  for (int n = 0; n < 3; ++n) {
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, n, &control), GIF_OK);
    EXPECT_EQ(control.DelayTime, 4) << n;
  }
  DGifCloseFile(gif, &error);
}

TEST_F(CaptureTool, WritesTheSamePicturesWhateverTheNumberOfJobs) {
  std::map<std::string, std::string> first;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const fs::path out = folder_ / (std::string("jobs-") + jobs);
    fs::create_directories(out);
    const auto result =
        capture({"--frames", "1-20,300", "--png", out.string(), "--gif", (out / "p.gif").string(),
                 "--apng", (out / "p.apng").string(), "--jobs", jobs});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) {
      files[entry.path().filename().string()] = file_bytes(entry.path());
    }
    EXPECT_EQ(files.size(), 21U + 2U);
    if (first.empty()) {
      first = files;
    } else {
      EXPECT_TRUE(files == first);
    }
  }
}

// A FIFO cannot be gone back over, so the index can go neither at the end
// nor, moved there afterwards, at the front: the MP4 comes in fragments that
// carry their own, and still plays.
TEST_F(CaptureTool, StreamsAnMp4ThroughAFifo) {
  const fs::path fifo = folder_ / "live.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string streamed;
  std::thread reader([&] { streamed = file_bytes(fifo); });
  const auto result = capture({"--frames", "1-20", "--video", fifo.string()});
  reader.join();
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_TRUE(fs::is_fifo(fifo));
  const std::string boxes = top_level_boxes(streamed);
  EXPECT_TRUE(boxes.starts_with("ftyp moov moof mdat")) << boxes;
  const fs::path copy = folder_ / "copy.mp4";
  write_file(copy, streamed);
  const auto stream = probe_video(copy);
  EXPECT_EQ(stream.at("codec_name"), "h264");
  EXPECT_EQ(stream.at("nb_read_packets"), "20");
  EXPECT_EQ(stream.at("r_frame_rate"), "125875/1796");
}

// Matroska and WebM stream, so standard output takes them whole, a
// player reading from the pipe as it comes: here ffprobe.
TEST_F(CaptureTool, StreamsMatroskaAndWebMToStandardOutput) {
  const std::pair<const char*, const char*> cases[] = {
      {"-", "ffv1"}, {"-.mkv", "ffv1"}, {"-.webm", "vp9"}};
  for (const auto& [target, codec] : cases) {
    SCOPED_TRACE(target);
    const std::string command = std::string("set -o pipefail; '") + KESTRA1_CAPTURE_PATH +
                                "' --frames 1-150 --video " + target + " | " + ffprobe_path +
                                " -v error -select_streams v:0 -count_packets -show_entries"
                                " stream=codec_name,nb_read_packets -of csv=p=0 -";
    const auto result = run_process({"/bin/bash", "-c", command});
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_output, std::string(codec) + ",150\n") << result.standard_error;
    EXPECT_EQ(names_in_folder(), std::vector<std::string>{});
  }
}

// A full disk is a failed write, exit 1, in every format, whether it fills
// as the header is written or later: on a device that is always full, and
// on a file system filled to its last byte.
TEST_F(CaptureTool, AFullDiskFailsTheWriteAlikeInEveryFormat) {
  const fs::path full = folder_ / "full";
  fs::create_directory(full);
  const bool mounted = ::geteuid() == 0 && run_process({"/usr/bin/mount", "-t", "tmpfs", "-o",
                                                        "size=64k", "tmpfs", full.string()})
                                                   .exit_status == 0;
  if (mounted) {
    std::ofstream filler(full / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  struct Case {
    const char* option;
    const char* name;       // in the full file system
    const char* to_device;  // the same format on standard output
  };
  const Case cases[] =
      {
          {"--gif", "x.gif", "-"},       {"--apng", "x.png", "-"},
          {"--video", "x.mkv", "-.mkv"}, {"--video", "x.webm", "-.webm"},
          {"--video", "x.mp4", nullptr},  // an MP4 is refused on standard output
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> runs;
    if (c.to_device != nullptr) {
      runs.push_back({"/bin/bash", "-c",
                      std::string("'") + KESTRA1_CAPTURE_PATH + "' --frames 1-140 " + c.option +
                          " " + c.to_device + " >/dev/full"});
    }
    if (mounted) {
      runs.push_back(
          {KESTRA1_CAPTURE_PATH, "--frames", "1-140", c.option, (full / c.name).string()});
    }
    for (const auto& run : runs) {
      SCOPED_TRACE(run.back());
      const auto result = run_process(run);
      EXPECT_EQ(result.exit_status, 1) << result.standard_error;
      EXPECT_NE(result.standard_error.find("No space left on device"), std::string::npos)
          << result.standard_error;
      EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
          << result.standard_error;
    }
    if (mounted) {
      EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), 1)
          << "no file but the filler";
    }
  }
  if (mounted) {
    EXPECT_EQ(run_process({"/usr/bin/umount", full.string()}).exit_status, 0);
  }
}

// Every option as --name=value writes what --name value does.
TEST_F(CaptureTool, TakesEachOptionJoinedToItsValueToo) {
  std::map<std::string, std::string> first;
  for (const bool joined : {false, true}) {
    SCOPED_TRACE(joined ? "--name=value" : "--name value");
    const fs::path out = folder_ / (joined ? "joined" : "apart");
    fs::create_directories(out / "stills");
    const std::vector<std::pair<std::string, std::string>> options = {
        {"--frames", "1-2"},
        {"--png", (out / "stills").string()},
        {"--gif", (out / "p.gif").string()},
        {"--apng", (out / "p.png").string()},
        {"--video", (out / "p.mp4").string()},
        {"--crf", "30"},
        {"--jobs", "2"}};
    std::vector<std::string> args;
    for (const auto& [name, value] : options) {
      if (joined) {
        args.push_back(name);
        args.back() += '=';
        args.back() += value;
      } else {
        args.insert(args.end(), {name, value});
      }
    }
    const auto result = capture(args);
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
      if (entry.is_regular_file()) {
        files[fs::relative(entry.path(), out).string()] = file_bytes(entry.path());
      }
    }
    EXPECT_EQ(files.size(), 5U);
    if (first.empty()) {
      first = files;
    } else {
      EXPECT_TRUE(files == first);
    }
  }
}

// Two outputs that are one file, however they are named, are refused with
// one line before anything is written; so is the program's own file.
TEST_F(CaptureTool, RefusesTwoOutputsThatAreOneFileAndItsOwnProgram) {
  const std::string f = folder_.string();
  struct Case {
    const char* what;
    std::vector<std::string> outputs;
    // Made in the folder first; each keeps its bytes.
    std::vector<std::string> existing;
    bool standard_output_to_x = false;
    // Run a copy of the program in the folder, kc, so that a fault
    // overwrites only the copy.
    bool run_copy = false;
  };
  std::vector<Case> cases = {
      {"one name twice", {"--gif", f + "/x.gif", "--apng", f + "/x.gif"}, {}},
      {"one name twice, the file there",
       {"--gif", f + "/x.mkv", "--video", f + "/x.mkv"},
       {"x.mkv"}},
      {"./x and x", {"--gif", f + "/x.gif", "--apng", f + "/./x.gif"}, {"x.gif"}},
      {"a folder's other name", {"--gif", f + "/x.gif", "--apng", f + "/sub/../x.gif"}, {}},
      {"a symbolic link and its file",
       {"--gif", f + "/x.gif", "--apng", f + "/link-to-x"},
       {"x.gif", "link-to-x"}},
      {"a hard link and its file",
       {"--gif", f + "/x.gif", "--apng", f + "/y.png"},
       {"x.gif", "y.png"}},
      {"a still of the stills' folder",
       {"--png", f + "/sub", "--apng", f + "/sub/frame-00002.png"},
       {}},
      {"a still through a link to the folder",
       {"--png", f + "/sub", "--gif", f + "/link-to-sub/frame-00001.png"},
       {"link-to-sub"}},
      {"standard output twice", {"--gif", "-", "--apng", "-"}, {}},
      {"standard output and the file it goes to",
       {"--gif", "-", "--apng", f + "/x.gif"},
       {"x.gif"},
       true},
  };
  // Under an emulator the program is started through a launcher script,
  // which a copy would not run.
  if (file_bytes(KESTRA1_CAPTURE_PATH)
          .starts_with("\x7f"
                       "ELF")) {
    cases.push_back({"the program itself, by /proc/self/exe",
                     {"--gif", "/proc/self/exe"},
                     {"kc"},
                     false,
                     true});
    cases.push_back({"the program itself, by its name", {"--gif", f + "/kc"}, {"kc"}, false, true});
    cases.push_back({"the program itself, through a link",
                     {"--gif", f + "/link-to-kc"},
                     {"kc", "link-to-kc"},
                     false,
                     true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "sub");
    std::map<std::string, std::string> before;
    for (const std::string& name : c.existing) {
      const fs::path path = folder_ / name;
      if (name == "link-to-x") {
        fs::create_symlink("x.gif", path);
      } else if (name == "link-to-sub") {
        fs::create_directory_symlink("sub", path);
      } else if (name == "link-to-kc") {
        fs::create_symlink("kc", path);
      } else if (name == "y.png") {
        fs::create_hard_link(folder_ / "x.gif", path);
      } else if (name == "kc") {
        fs::copy_file(KESTRA1_CAPTURE_PATH, path);
        fs::permissions(path, fs::perms::owner_all);
      } else {
        write_file(path, "the user's own " + name);
      }
    }
    for (const std::string& name : c.existing) {
      if (!fs::is_directory(folder_ / name)) {
        before[name] = file_bytes(folder_ / name);
      }
    }
    const std::string program_to_run =
        c.run_copy ? (folder_ / "kc").string() : std::string(KESTRA1_CAPTURE_PATH);
    std::vector<std::string> args = {"--frames", "1-2"};
    args.insert(args.end(), c.outputs.begin(), c.outputs.end());
    test_support::ProcessResult result;
    if (c.standard_output_to_x) {
      // Through the shell, for its redirection.
      std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >>" + f + "/x.gif",
                                        program_to_run};
      shell.insert(shell.end(), args.begin(), args.end());
      result = run_process(shell);
    } else {
      args.insert(args.begin(), program_to_run);
      result = run_process(args);
    }
    EXPECT_EQ(result.exit_status, 2) << result.standard_error;
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
        << result.standard_error;
    EXPECT_TRUE(result.standard_error.starts_with("kestra1-capture: ")) << result.standard_error;
    EXPECT_EQ(result.standard_output, "");
    for (const auto& [name, bytes] : before) {
      EXPECT_TRUE(file_bytes(folder_ / name) == bytes) << name;
    }
    std::vector<std::string> expected = c.existing;
    expected.push_back("sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in_folder(), expected);
    EXPECT_TRUE(fs::is_empty(folder_ / "sub"));
  }
}

// A file replaced keeps its permissions (and, where the tool may set them,
// its owner and group), so a private file stays private; a new file has the
// umask's.
TEST_F(CaptureTool, AReplacedFileKeepsItsPermissionsAndANewOneFollowsTheUmask) {
  const bool root = ::geteuid() == 0;
  struct Case {
    fs::perms mode;
    fs::perms expected;
  };
  const Case cases[] = {
      {fs::perms::owner_read | fs::perms::owner_write,
       fs::perms::owner_read | fs::perms::owner_write},
      {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
      {fs::perms::owner_all | fs::perms::others_read,
       fs::perms::owner_all | fs::perms::others_read},
      // A set-user-id bit is not carried to a picture.
      {fs::perms::owner_all | fs::perms::set_uid, fs::perms::owner_all},
  };
  const uid_t other_user = 65534;  // nobody
  const gid_t other_group = 65534;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)));
    const fs::path target = folder_ / "private.gif";
    write_file(target, "old");
    fs::permissions(target, c.mode);
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), other_user, other_group), 0);
      fs::permissions(target, c.mode);  // chown clears the set-id bits
    }
    const auto result = capture({"--frames", "1", "--gif", target.string()});
    ASSERT_EQ(result.exit_status, 0) << result.standard_error;
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(static_cast<int>(info.st_mode & 07777), static_cast<int>(c.expected));
    if (root) {
      EXPECT_EQ(info.st_uid, other_user);
      EXPECT_EQ(info.st_gid, other_group);
    }
    EXPECT_TRUE(file_bytes(target).starts_with("GIF89a"));
    fs::remove(target);
  }
  const mode_t umask_now = ::umask(022);
  ::umask(umask_now);
  const fs::path fresh = folder_ / "new.gif";
  ASSERT_EQ(capture({"--frames", "1", "--gif", fresh.string()}).exit_status, 0);
  struct stat info {};
  ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~umask_now);
  EXPECT_EQ(info.st_uid, ::geteuid());
}

// The command that runs argv as the user uid (and that user's group).
std::vector<std::string> as_user(uid_t uid, std::vector<std::string> argv) {
  const std::string id = std::to_string(uid);
  std::vector<std::string> setpriv = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                                      "--clear-groups"};
#ifdef KESTRA1_TESTS_UNDER_EMULATOR
  // The launcher is a script, which the shell must open and the emulator
  // must read the program beside it, in a build root's home that only its
  // owner may enter (/root). Reading and searching folders are all the user
  // is given besides its own rights: what it may write, and which links the
  // kernel follows for it, stay as they are.
  setpriv.insert(setpriv.end(), {"--inh-caps=+dac_read_search", "--ambient-caps=+dac_read_search",
                                 "--securebits=+no_setuid_fixup"});
#endif
  setpriv.emplace_back("--");
  argv.insert(argv.begin(), setpriv.begin(), setpriv.end());
  return argv;
}

// Nobody else steers what the tool writes: a link another user has put in
// a shared folder such as /tmp is not followed (the kernel's
// protected_symlinks rule, which never applies when the tool follows links
// itself), and a file the user may not write is not replaced; what the
// kernel would let through still is.
TEST_F(CaptureTool, WritesOnlyWhereNoOtherUserSteersIt) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "acting as other users needs root";
  }
  constexpr uid_t root = 0;
  constexpr uid_t other = 65534;  // nobody
  constexpr mode_t shared = 01777;
  struct Case {
    const char* what;
    uid_t folder_owner;
    mode_t folder_mode;
    // Who makes the link shared/x.gif -> ../secret; none for a plain file
    // shared/x.gif, the one protected.
    std::optional<uid_t> link_owner;
    // For a plain file: its owner and mode.
    uid_t file_owner;
    mode_t file_mode;
    uid_t user;  // who runs the tool
    bool written;
  };
  const Case cases[] = {
      {"another user's link in root's shared folder", root, shared, other, root, 0600, root, false},
      {"the folder owner's link in their shared folder", other, shared, other, root, 0600, root,
       true},
      {"the user's own link in another's shared folder", other, shared, root, root, 0600, root,
       true},
      {"another user's link in a folder that is not sticky", root, 0777, other, root, 0600, root,
       true},
      {"the user's own file that they made read-only", other, 0755, std::nullopt, other, 0444,
       other, false},
      {"another user's file in the user's own folder", other, 0755, std::nullopt, root, 0644, other,
       false},
      {"root's own read-only file, which root may write", root, 0755, std::nullopt, root, 0444,
       root, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const fs::path folder = folder_ / "shared";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    const fs::path target = folder / "x.gif";
    const fs::path secret = c.link_owner ? folder_ / "secret" : target;
    write_file(secret, "secret");
    ASSERT_EQ(::chown(secret.c_str(), c.file_owner, c.file_owner), 0);
    ASSERT_EQ(::chmod(secret.c_str(), c.file_mode), 0);
    if (c.link_owner) {
      const auto made =
          run_process(as_user(*c.link_owner, {"/usr/bin/ln", "-s", "../secret", target}));
      ASSERT_EQ(made.exit_status, 0) << made.standard_error;
      struct stat link {};
      ASSERT_EQ(::lstat(target.c_str(), &link), 0);
      ASSERT_EQ(link.st_uid, *c.link_owner);
    }
    const auto result =
        run_process(as_user(c.user, {KESTRA1_CAPTURE_PATH, "--frames", "1", "--gif", target}));
    if (c.written) {
      EXPECT_EQ(result.exit_status, 0) << result.standard_error;
      EXPECT_TRUE(file_bytes(secret).starts_with("GIF89a"));
    } else {
      EXPECT_EQ(result.exit_status, 2);
      EXPECT_TRUE(result.standard_error.starts_with("kestra1-capture: ")) << result.standard_error;
      EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
          << result.standard_error;
      EXPECT_EQ(file_bytes(secret), "secret");
    }
    EXPECT_EQ(fs::is_symlink(target), c.link_owner.has_value());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "no file but the target's";
  }
}

// --png makes its folder when the folder it is to be in exists; the
// stills already written stay when a signal ends the run, each complete.
TEST_F(CaptureTool, MakesTheStillsFolderAndKeepsFinishedStillsWhenInterrupted) {
  const fs::path made = folder_ / "new";
  const auto result = capture({"--frames", "1-2", "--png", made.string()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(std::distance(fs::directory_iterator(made), fs::directory_iterator()), 2);

  const fs::path stills = folder_ / "stills";
  const pid_t child = start_capture({"--frames", "1-17120", "--png", stills.string()});
  ASSERT_GT(child, 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < give_up && !fs::exists(png_of_frame(stills, 3))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(stills)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_GE(names.size(), 3U);
  for (std::size_t n = 0; n < names.size(); ++n) {
    // Frames 1, 2, 3 ... in turn, no gap and no temporary file.
    EXPECT_EQ(names[n], png_of_frame("", static_cast<int>(n) + 1).filename().string());
  }
  EXPECT_EQ(read_indexed_png(stills / names.back()).indices.size(), 64000U);
}

// A higher constant rate factor makes a smaller video; the default is the
// value said in --help.
TEST_F(CaptureTool, ALowerRateFactorMakesALargerVideo) {
  struct Case {
    const char* name;
    const char* default_crf;
    const char* higher_crf;
  };
  for (const Case& c : {Case{"p.mp4", "18", "30"}, Case{"p.webm", "30", "45"}}) {
    SCOPED_TRACE(c.name);
    const auto video_at = [&](const std::vector<std::string>& crf) {
      const fs::path video = folder_ / c.name;
      std::vector<std::string> args = {"--frames", "1-20", "--video", video.string()};
      args.insert(args.end(), crf.begin(), crf.end());
      const auto result = capture(args);
      EXPECT_EQ(result.exit_status, 0) << result.standard_error;
      std::string bytes = file_bytes(video);
      fs::remove(video);
      return bytes;
    };
    const std::string by_default = video_at({});
    EXPECT_TRUE(video_at({"--crf", c.default_crf}) == by_default);
    EXPECT_LT(video_at({"--crf", c.higher_crf}).size(), by_default.size());
  }
}

// On a terminal a long run says how far it has got, how fast and how long
// the rest takes, and clears the line at the end.
TEST_F(CaptureTool, ShowsItsRateAndTimeLeftOnATerminal) {
  const auto [master, terminal] = test_support::open_pseudo_terminal();
  ASSERT_GE(master, 0);
  // Long enough to take more than the second before the line shows, even
  // in an optimised build.
  const pid_t child =
      start_capture({"--frames", "1-17120", "--gif", (folder_ / "p.gif").string()}, terminal);
  ::close(terminal);
  ASSERT_GT(child, 0);
  std::string shown;
  char buffer[4096];
  ssize_t length = 0;
  while ((length = ::read(master, buffer, sizeof buffer)) > 0) {
    shown.append(buffer, static_cast<std::size_t>(length));
  }
  ::close(master);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
  const std::size_t line = shown.find("\rkestra1-capture: ");
  ASSERT_NE(line, std::string::npos) << shown;
  const std::string first = shown.substr(line, shown.find("\x1b[K", line) - line);
  EXPECT_NE(first.find(" of 17,120 frames written ("), std::string::npos) << first;
  EXPECT_NE(first.find(" frames a second, "), std::string::npos) << first;
  EXPECT_TRUE(first.ends_with(" left")) << first;
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << shown.substr(shown.size() - 40);
}

// Measured on the processor the tool was built for only: see the tests'
// CMakeLists.
#if !defined(KESTRA1_TESTS_UNDER_EMULATOR)
// The most memory a capture held, in bytes, and whether it ended well.
std::pair<long, bool> peak_memory_of(const std::vector<std::string>& args) {
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t child = start_capture(args, quiet);
  ::close(quiet);
  int status = 0;
  rusage usage{};
  if (child <= 0 || ::wait4(child, &status, 0, &usage) != child) {
    return {0, false};
  }
  return {usage.ru_maxrss * 1024L, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

// A video's memory is bounded by how many groups its encoders take on at
// once, not by the number of workers: eight groups at 15 jobs take two to
// three times what one group at a time takes (440 and 540 MB for H.264 and
// VP9 in a release build), where one encoder a worker took seven times as
// much, over 1 GB.
TEST_F(CaptureTool, AVideosMemoryIsBoundedWhateverTheJobs) {
#if defined(__SANITIZE_ADDRESS__)
  constexpr bool sanitized = true;
#elif defined(__has_feature)
  constexpr bool sanitized = __has_feature(address_sanitizer);
#else
  constexpr bool sanitized = false;
#endif
  constexpr long most_bytes = 700L << 20;
  for (const char* name : {"p.mp4", "p.webm"}) {
    SCOPED_TRACE(name);
    const fs::path video = folder_ / name;
    const auto [one_at_a_time, one_ok] =
        peak_memory_of({"--frames", "1-280", "--video", video.string(), "--jobs", "1"});
    ASSERT_TRUE(one_ok);
    const auto [many, many_ok] =
        peak_memory_of({"--frames", "1-1120", "--video", video.string(), "--jobs", "15"});
    ASSERT_TRUE(many_ok);
    EXPECT_LT(many, 9 * one_at_a_time / 2) << "one group at a time: " << one_at_a_time;
    // The sanitizers' own bookkeeping adds to every allocation.
    if (!sanitized) {
      EXPECT_LT(many, most_bytes);
    }
    fs::remove(video);
  }
}
#endif

}  // namespace
