/*
 * Encodes indexed frames as PNG and reads them back with libpng, to show that nothing is lost: the
 * size, each index byte and all 256 palette colours have to match the frame and its DAC. One test
 * sweeps filters and compression settings over a made-up frame; the other encodes frames recorded
 * from a run of the program with the default setting. Both hand the bytes to the same decoding
 * check.
 */
#include "picture/indexed_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <string>
#include <vector>

#include "front_ends/recorder/recorder.h"
#include "tests/support/program_run.h"

namespace {

using picture::PngCompression;
using picture::PngRowFilter;

// Look at ok first: if the final read fails, the size and indices are already filled in while ok
// is still false.
struct DecodedPng {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;
  std::vector<machine::DisplayColour> palette;
};

// Read back with libpng, indices and palette as they are stored.
DecodedPng decode(const std::vector<std::uint8_t>& png) {
  DecodedPng decoded;
  png_image image{};
  // libpng refuses the image unless the version is set and the rest is zero before reading begins.
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    return decoded;
  }
  // The format now describes the file itself. A PNG without a palette is turned down here, because
  // libpng would otherwise build a colour map for it and hide the difference. Leaving early means
  // freeing what the first call allocated.
  if ((image.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
    png_image_free(&image);
    return decoded;
  }
  // Set before the two size macros below, which compute from it: one index byte a pixel and three
  // bytes a palette entry.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  decoded.indices.resize(PNG_IMAGE_SIZE(image));
  std::vector<std::uint8_t> colour_map(PNG_IMAGE_COLORMAP_SIZE(image));
  // A row stride of 0 means tightly packed rows. This call frees libpng's state whether it
  // succeeds or not, so no free follows.
  if (png_image_finish_read(&image, nullptr, decoded.indices.data(), 0, colour_map.data()) == 0) {
    return decoded;
  }
  for (unsigned i = 0; i < image.colormap_entries; ++i) {
    decoded.palette.push_back({colour_map[3 * i], colour_map[3 * i + 1], colour_map[3 * i + 2]});
  }
  decoded.ok = true;
  return decoded;
}

void expect_decodes_to(const std::vector<std::uint8_t>& png, const std::uint8_t* frame_memory,
                       const machine::Dac& dac) {
  const DecodedPng decoded = decode(png);
  // A failed ASSERT leaves only this helper; the calling test goes on with its next setting or
  // frame.
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, machine::frame_width);
  EXPECT_EQ(decoded.height, machine::frame_height);
  // Compared as a bool, so a mismatch does not print the two vectors.
  EXPECT_TRUE(decoded.indices ==
              std::vector<std::uint8_t>(frame_memory, frame_memory + machine::frame_bytes));
  ASSERT_EQ(decoded.palette.size(), 256U);
  for (int i = 0; i < machine::dac_entries; ++i) {
    EXPECT_EQ(decoded.palette[static_cast<std::size_t>(i)],
              machine::display_colour(dac[static_cast<std::size_t>(i)]))
        << "entry " << i;
  }
}

// Every filter and setting gives the same picture back: steps up and down
// across the wrap from 255 to 0, flat runs, and noise.
TEST(IndexedPng, EveryRowFilterAndSettingDecodesToTheFrameAndItsColours) {
  std::vector<std::uint8_t> memory(machine::frame_bytes);
  std::uint32_t noise = 7;
  for (int y = 0; y < machine::frame_height; ++y) {
    for (int x = 0; x < machine::frame_width; ++x) {
      // Advances on every pixel, wrapping in 32 bits; the fixed seed makes the noise the same on
      // each run.
      noise = noise * 1103515245 + 12345;
      const int i = y * machine::frame_width + x;
      // Four bands of 50 rows: a slope, blocks of 40 pixels, noise, and rows of one value. The
      // slope wraps both ways: in row 0, x = 86 gives 258, stored as 2, and x = 0 in row 1 gives
      // -5, stored as 251.
      memory[static_cast<std::size_t>(i)] =
          y < 50    ? static_cast<std::uint8_t>(x * 3 - y * 5)
          : y < 100 ? static_cast<std::uint8_t>((x / 40) % 2 == 0 ? 255 : 0)
          : y < 150 ? static_cast<std::uint8_t>(noise >> 24)
                    : static_cast<std::uint8_t>(y);
    }
  }
  machine::Dac dac{};
  for (int i = 0; i < machine::dac_entries; ++i) {
    // All 256 entries differ, so a swapped pair would show: those that agree in i % 64 differ in i
    // / 4. Entry 70 is {6, 57, 17}.
    dac[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64),
                                        static_cast<std::uint8_t>(63 - i % 64),
                                        static_cast<std::uint8_t>(i / 4)};
  }
  const PngCompression settings[] = {
      {PngRowFilter::none, 6, Z_DEFAULT_STRATEGY, 8}, {PngRowFilter::sub, 1, Z_FILTERED, 8},
      {PngRowFilter::up, 9, Z_DEFAULT_STRATEGY, 9},   {PngRowFilter::average, 6, Z_RLE, 8},
      {PngRowFilter::paeth, 6, Z_FILTERED, 8},        {PngRowFilter::adaptive, 6, Z_FILTERED, 8},
      {PngRowFilter::none, 0, Z_DEFAULT_STRATEGY, 8},
  };
  for (const PngCompression& setting : settings) {
    SCOPED_TRACE("filter " + std::to_string(static_cast<int>(setting.filter)) + ", level " +
                 std::to_string(setting.level));
    std::vector<std::uint8_t> png = {1, 2, 3};  // replaced, not appended to
    ASSERT_TRUE(picture::encode_indexed_png({memory.data(), &dac}, &png, setting));
    expect_decodes_to(png, memory.data(), dac);
  }
}

// The program's own frames from across its cycle (the picture repeats
// every 17,120), in the setting every output uses.
TEST(IndexedPng, TheProgramsFramesComeBackExactly) {
  front_ends::recorder::Recorder recorder;
  // Keeps frames 1, 401, 801, 1201, 1601 and 2001, the six counted below; the key is scripted for
  // the last of them.
  for (int frame = 1; frame <= 2001; frame += 400) {
    recorder.frames_to_keep.insert(frame);
  }
  recorder.key_script[2001] = {0x01};  // Esc
  test_support::run_animation_on(recorder);
  ASSERT_EQ(recorder.kept_frames.size(), 6U);
  for (const auto& [number, frame] : recorder.kept_frames) {
    SCOPED_TRACE("frame " + std::to_string(number));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(picture::encode_indexed_png({frame.frame_memory.data(), &frame.dac}, &png));
    expect_decodes_to(png, frame.frame_memory.data(), frame.dac);
  }
}

}  // namespace
