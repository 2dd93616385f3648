#include "front_ends/layer_shell/output_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/patterned_frame.h"

namespace front_ends::layer_shell {
namespace {

using testing_support::patterned_dac;
using testing_support::patterned_frame;

// A shared-memory buffer as the compositor reads it: XRGB8888 rows, with
// bytes past each row that are not the picture's.
struct Buffer {
  static constexpr std::uint32_t untouched = 0xDEADBEEF;
  PixelSize size;
  int pitch_pixels;
  std::vector<std::uint32_t> pixels;
  Buffer(PixelSize s, int padding)
      : size(s),
        pitch_pixels(s.width + padding),
        pixels(static_cast<std::size_t>(pitch_pixels) * static_cast<std::size_t>(s.height),
               untouched) {}
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(pixels.data()); }
  [[nodiscard]] int pitch_bytes() const { return pitch_pixels * bytes_per_pixel; }
  [[nodiscard]] std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch_pixels) +
                  static_cast<std::size_t>(x)];
  }
};

// What the compositor shows of a pixel: the X byte is not a colour.
std::uint32_t shown(std::uint32_t pixel) {
  return pixel & 0x00FFFFFFU;
}

std::uint32_t rgb(machine::ColourEntry entry) {
  const machine::DisplayColour c = display_colour(entry);
  return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
         c.blue;
}

// Every pixel of the buffer: black around the picture; in it, the frame
// pixel whose span holds the pixel's centre; past the rows, untouched. The
// picture may reach beyond the buffer (filled), where it is not drawn.
void expect_shows(const Buffer& buffer, const PixelRect& picture,
                  const std::vector<std::uint8_t>& frame, const machine::Dac& dac) {
  int wrong = 0;
  for (int y = 0; y < buffer.size.height; ++y) {
    for (int x = 0; x < buffer.pitch_pixels; ++x) {
      std::uint32_t expected = 0;
      std::uint32_t actual = shown(buffer.at(x, y));
      if (x >= buffer.size.width) {
        expected = Buffer::untouched;
        actual = buffer.at(x, y);
      } else if (x >= picture.x && x < picture.x + picture.width && y >= picture.y &&
                 y < picture.y + picture.height) {
        const int source_x = (2 * (x - picture.x) + 1) * machine::frame_width / (2 * picture.width);
        const int source_y =
            (2 * (y - picture.y) + 1) * machine::frame_height / (2 * picture.height);
        const int source = source_y * machine::frame_width + source_x;
        expected = rgb(dac[frame[static_cast<std::size_t>(source)]]);
      }
      if (actual != expected && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << " of " << buffer.size.width << "x"
                      << buffer.size.height << ": " << std::hex << actual << ", not " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(OutputCanvas, ShowsTheFrameAtTheLargestCentred43WithBlackAround) {
  struct Case {
    PixelSize output;
    PixelRect picture;
    int padding;  // pixels past each row
  };
  const Case cases[] = {
      {{1280, 720}, {160, 0, 960, 720}, 0},   // wide: black left and right
      {{1000, 900}, {0, 75, 1000, 750}, 0},   // tall: black above and below
      {{640, 480}, {0, 0, 640, 480}, 0},      // exactly 4:3, twice the frame
      {{1366, 768}, {171, 0, 1024, 768}, 6},  // odd margins, padded rows
      {{321, 201}, {26, 0, 268, 201}, 3},     // just over one frame pixel a pixel
      {{3, 2}, {0, 0, 3, 2}, 1},              // fewer pixels than the frame has
  };
  const std::vector<std::uint8_t> frame = patterned_frame(0);
  const machine::Dac dac = patterned_dac(0);
  for (const Case& c : cases) {
    OutputCanvas canvas;
    canvas.set_size(c.output);
    EXPECT_EQ(canvas.picture(), c.picture) << c.output.width << "x" << c.output.height;
    Buffer buffer(c.output, c.padding);
    canvas.clear(buffer.bytes(), buffer.pitch_bytes());
    canvas.draw(machine::FrameView{frame.data(), &dac}, buffer.bytes(), buffer.pitch_bytes());
    expect_shows(buffer, canvas.picture(), frame, dac);
  }
}

// Filled and in whole blocks, as picture::place_picture puts it: a filled
// picture covers the buffer, each pixel still the frame pixel at its
// centre in the whole picture; whole blocks are 5 x 6 pixels each.
TEST(OutputCanvas, ShowsTheFramePlacedAsChosen) {
  struct Case {
    PixelSize output;
    picture::Placement placement;
    PixelRect placed;
  };
  const Case cases[] = {
      {{1920, 1080}, picture::Placement::fill, {0, -180, 1920, 1440}},
      {{900, 1000}, picture::Placement::fill, {-217, 0, 1333, 1000}},
      {{1366, 768}, picture::Placement::fill, {0, -129, 1366, 1025}},
      {{1920, 1200}, picture::Placement::integer, {160, 0, 1600, 1200}},
      {{1920, 1080}, picture::Placement::integer, {240, 0, 1440, 1080}},  // under 1x: fit
  };
  const std::vector<std::uint8_t> frame = patterned_frame(2);
  const machine::Dac dac = patterned_dac(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.output.width) + "x" + std::to_string(c.output.height));
    OutputCanvas canvas;
    canvas.set_size(c.output, c.placement);
    Buffer buffer(c.output, 2);
    canvas.clear(buffer.bytes(), buffer.pitch_bytes());
    canvas.draw(machine::FrameView{frame.data(), &dac}, buffer.bytes(), buffer.pitch_bytes());
    expect_shows(buffer, c.placed, frame, dac);
    if (c.placement == picture::Placement::fill) {
      EXPECT_EQ(canvas.picture(), (PixelRect{0, 0, c.output.width, c.output.height}));
    }
  }
}

// A buffer is cleared once and then drawn frame after frame: each frame,
// and its DAC, replaces the last wholly, and the black stays.
TEST(OutputCanvas, EachFrameDrawnIntoTheSameBufferReplacesTheLast) {
  OutputCanvas canvas;
  canvas.set_size({1024, 700});
  Buffer buffer({1024, 700}, 0);
  canvas.clear(buffer.bytes(), buffer.pitch_bytes());
  for (const int shift : {0, 1, 40}) {
    const std::vector<std::uint8_t> frame = patterned_frame(shift);
    const machine::Dac dac = patterned_dac(shift * 5);
    canvas.draw(machine::FrameView{frame.data(), &dac}, buffer.bytes(), buffer.pitch_bytes());
    expect_shows(buffer, canvas.picture(), frame, dac);
  }
}

// The buffer an output's surface is drawn in: the output's own pixels,
// never more, whatever scale the compositor says.
TEST(BufferPlan, HasTheOutputsOwnPixels) {
  struct Case {
    const char* name;
    OutputScale output;
    BufferPlan plan;
  };
  const Case cases[] = {
      {"scale 1", {{1920, 1080}, 1, {1920, 1080}, 0, true}, {{1920, 1080}, 1, false}},
      {"whole scale 2", {{960, 540}, 2, {1920, 1080}, 0, true}, {{1920, 1080}, 2, false}},
      // sway at scale 1.5 says 2 and offers a viewporter: the mode's pixels.
      {"1.5 said as 2", {{1280, 720}, 2, {1920, 1080}, 0, true}, {{1920, 1080}, 1, true}},
      {"1.5 said as 2, no viewporter",
       {{1280, 720}, 2, {1920, 1080}, 0, false},
       {{2560, 1440}, 2, false}},
      // The fractional scale the compositor prefers, rounded half up.
      {"fractional 1.5", {{1280, 720}, 2, {1920, 1080}, 180, true}, {{1920, 1080}, 1, true}},
      {"fractional 1.25", {{1229, 691}, 2, {1536, 864}, 150, true}, {{1536, 864}, 1, true}},
      {"fractional 1", {{1920, 1080}, 1, {1920, 1080}, 120, true}, {{1920, 1080}, 1, false}},
      // Turned a quarter: the mode is given as shown.
      {"turned, 1.5", {{720, 1280}, 2, {1080, 1920}, 0, true}, {{1080, 1920}, 1, true}},
      {"mode unknown", {{1280, 720}, 2, {0, 0}, 0, true}, {{2560, 1440}, 2, false}},
      {"not configured", {{0, 0}, 2, {1920, 1080}, 180, true}, {{0, 0}, 2, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(buffer_plan(c.output), c.plan) << c.name;
  }
}

}  // namespace
}  // namespace front_ends::layer_shell
