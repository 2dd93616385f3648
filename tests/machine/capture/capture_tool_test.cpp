// kestra1-capture end to end: run it, read back what it wrote.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <vector>

#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;

// A decoded picture with one palette index a pixel, row after row without padding: pixel (x, y) is
// at y * width + x.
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
  // With no error handlers given, libpng reports a fatal error by jumping back to the setjmp
  // below, which therefore has to come before the first read.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    ADD_FAILURE() << "bad PNG " << path;
    // A fresh Picture, because locals changed between setjmp and the jump back have no dependable
    // value.
    return Picture{};
  }
  png_init_io(png, file);
  // The identity transform leaves the pixels as palette indices instead of expanding them to RGB.
  // With the depth of 8 checked next, a row is exactly width bytes long.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png_get_bit_depth(png, info), 8);
  picture.width = static_cast<int>(png_get_image_width(png, info));
  picture.height = static_cast<int>(png_get_image_height(png, info));
  // The rows and the palette belong to the png structures, so both are copied out before those are
  // destroyed.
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
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders. An id can come round again, so leftovers under the same name are removed first.
    folder_ = fs::temp_directory_path() /
              ("kestra1-capture-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static test_support::ProcessResult capture(std::vector<std::string> args) {
    // The program's path goes in front as the first argument; callers pass just the options.
    args.insert(args.begin(), KESTRA1_CAPTURE_PATH);
    return run_process(args);
  }

  fs::path folder_;
};

TEST_F(CaptureTool, WritesEachWantedFrameAsAnIndexedPng) {
  const auto result = capture({"--frames", "1,107,17121", "--png", folder_.string()});
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;
  EXPECT_EQ(result.standard_output, "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"frame-00001.png", "frame-00107.png", "frame-17121.png"}));

  const Picture first = read_indexed_png(folder_ / "frame-00001.png");
  ASSERT_EQ(first.width, 320);
  ASSERT_EQ(first.height, 200);
  // The sum covers all 64,000 pixels but would miss two that changed places, so the first 16 are
  // compared one by one as well. The 0L makes the addition run in long; the total would not fit
  // the pixels' own type.
  EXPECT_EQ(std::accumulate(first.indices.begin(), first.indices.end(), 0L), 7339840L);
  EXPECT_EQ(std::vector<std::uint8_t>(first.indices.begin(), first.indices.begin() + 16),
            (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 254, 254, 254, 253, 253,
                                       253}));
  // The picture repeats after 17,120 frames, so frame 17121 equals frame 1. Frame 107 is looked at
  // too, as proof that the tool does not write one picture under every name.
  EXPECT_EQ(read_indexed_png(folder_ / "frame-17121.png").indices, first.indices);
  EXPECT_EQ(read_indexed_png(folder_ / "frame-00107.png").indices[0], 159);

  // The four ramps through (v * 255 + 31) / 63, entry 255 black.
  ASSERT_EQ(first.palette.size(), 256U);
  // The entries sit at the ends and joints of the ramps, where a slip by one shows. By the formula
  // 1 becomes 286 / 63 = 4, 32 becomes 8191 / 63 = 130 and 62 becomes 15841 / 63 = 251.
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
  // One run writes both forms, so the PNGs can serve as the reference for the GIF's pictures.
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
    // The block's bytes carry no terminating zero, hence the explicit length of 11. This
    // application extension is what makes viewers repeat a GIF.
    loops = loops || (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                      std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0");
  }
  EXPECT_TRUE(loops);
  for (int n = 0; n < 3; ++n) {
    GraphicsControlBlock control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, n, &control), GIF_OK);
    // GIF delays count hundredths of a second: 2 is 20 ms, which gives the 50 frames a second that
    // the help text promises.
    EXPECT_EQ(control.DelayTime, 2) << n;
    const SavedImage& image = gif->SavedImages[n];
    // GIF pictures count from 0 and frames from 1, so picture 0 is compared with frame-00001.png.
    const Picture png = read_indexed_png(folder_ / ("frame-0000" + std::to_string(n + 1) + ".png"));
    EXPECT_EQ(std::vector<std::uint8_t>(image.RasterBits, image.RasterBits + 64000), png.indices)
        << n;
    // A picture's own colour map takes precedence over the one shared by the whole GIF, so either
    // way of storing the palette passes.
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
  // This file has three uses: a --png target that is no folder, a parent that cannot hold x.gif,
  // and the one name that may remain in the folder after each case.
  const std::string file_as_folder = (folder_ / "plain-file").string();
  std::FILE* plain = std::fopen(file_as_folder.c_str(), "w");
  ASSERT_NE(plain, nullptr);
  std::fclose(plain);
  const std::vector<std::vector<std::string>> cases = {
      {"--png", folder},
      {"--frames", "", "--png", folder},
      {"--frames", "0", "--png", folder},
      {"--frames", "9-4", "--png", folder},
      {"--frames", "seven", "--png", folder},
      {"--frames", "1"},
      {"--frames", "1", "--png", (folder_ / "missing").string()},
      {"--frames", "1", "--png", file_as_folder},
      {"--frames", "1", "--gif", file_as_folder + "/x.gif"},
      {"--frames", "1", "--png", folder, "--loud"},
      {"--frames"},
  };
  for (const auto& args : cases) {
    const auto result = capture(args);
    std::string joined;
    for (const auto& a : args) {
      // The quotes make an empty argument visible in a failure message.
      joined += "'" + a + "' ";
    }
    EXPECT_EQ(result.exit_status, 2) << joined;
    // Counting newlines holds the tool to a single line, so a usage text printed after the error
    // would fail.
    EXPECT_EQ(std::count(result.standard_error.begin(), result.standard_error.end(), '\n'), 1)
        << joined << result.standard_error;
    EXPECT_TRUE(result.standard_error.starts_with("kestra1-capture: ")) << result.standard_error;
    EXPECT_EQ(result.standard_output, "") << joined;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      left.push_back(entry.path().filename().string());
    }
    // Checked after each case and not once at the end, so that a file left behind is blamed on the
    // arguments that caused it.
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

}  // namespace
