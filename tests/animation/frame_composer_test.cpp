/*
 * Checks composed frames in two ways. The first tests run the real program on a recorder and
 * compare the kept frames with known pixels, sums and counts. The fixture then calls the composing
 * routines directly: phases go in through the program's global variables, and the bytes come back
 * from the display's video memory, to be compared with what the reference routine left there.
 * Because these globals are shared, the fixture sets them up afresh and the wave table must be
 * built before a routine is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "animation/animation.h"
#include "machine/display.h"
#include "machine/numeric.h"
#include "tests/support/program_run.h"

namespace {

using Frame = std::vector<std::uint8_t>;

// Frames n of the real program, taken from the recorder.
std::map<int, front_ends::recorder::RecordedFrame> run_frames(const std::set<int>& frames) {
  front_ends::recorder::Recorder recorder;
  recorder.frames_to_keep = frames;
  // The run stops at the highest frame asked for, so the set must not be empty: rbegin() of an
  // empty set has nothing to read.
  recorder.host_end_at_refresh = *frames.rbegin();
  test_support::run_animation_on(recorder);
  return recorder.kept_frames;
}

// count must not exceed the frame memory's size, as the end iterator is advanced without a check.
Frame prefix(const front_ends::recorder::RecordedFrame& frame, int count) {
  return Frame(frame.frame_memory.begin(), frame.frame_memory.begin() + count);
}

TEST(ComposeFrame, FrameOneHasItsKnownPixels) {
  const auto frames = run_frames({1});
  const auto& f = frames.at(1);
  using test_support::pixel;
  EXPECT_EQ(pixel(f, 0, 0), 0);  // 256 stored as 0
  EXPECT_EQ(pixel(f, 319, 0), 0);
  EXPECT_EQ(pixel(f, 0, 1), 0);
  EXPECT_EQ(pixel(f, 160, 100), 80);
  EXPECT_EQ(pixel(f, 0, 199), 94);
  EXPECT_EQ(pixel(f, 319, 199), 94);
  EXPECT_EQ(prefix(f, 16),
            (Frame{0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 254, 254, 254, 253, 253, 253}));
  // The sum covers the whole frame, so it notices a change that the few pixels above would miss.
  // Wrapped values count as 0 in it, not as 256.
  EXPECT_EQ(std::accumulate(f.frame_memory.begin(), f.frame_memory.end(), 0L), 7339840L);
  // Values lie in 52..256, so every stored 0 is a 256.
  EXPECT_EQ(std::count(f.frame_memory.begin(), f.frame_memory.end(), 0), 105);
  EXPECT_EQ(std::count(f.frame_memory.begin(), f.frame_memory.end(), 255), 49);
  EXPECT_EQ(std::count_if(f.frame_memory.begin(), f.frame_memory.end(),
                          [](std::uint8_t v) { return v > 0 && v < 52; }),
            0);
}

TEST(ComposeFrame, LaterFramesHaveTheirKnownPixels) {
  const auto frames = run_frames({2, 107, 160, 17121});
  using test_support::pixel;
  EXPECT_EQ(prefix(frames.at(2), 16),
            (Frame{0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 253, 253, 253, 253, 253, 252}));
  EXPECT_EQ(pixel(frames.at(107), 0, 0), 159);
  EXPECT_EQ(pixel(frames.at(107), 160, 100), 121);
  EXPECT_EQ(pixel(frames.at(160), 0, 0), 192);
  EXPECT_EQ(pixel(frames.at(160), 0, 199), 27);
  // The phases repeat after 17120 frames, so frame 17121 has the phases of frame 1 and must match
  // it in every byte.
  EXPECT_EQ(frames.at(17121).frame_memory, run_frames({1}).at(1).frame_memory);
}

TEST(ComposeFrame, ShowsEveryColourIndexWithinTheFirst200Frames) {
  std::set<int> all;
  for (int n = 1; n <= 200; ++n) {
    all.insert(n);
  }
  // Indexed by a stored byte, which is 0 to 255 and so stays within the array.
  bool seen[256] = {};
  for (const auto& [n, frame] : run_frames(all)) {
    for (const std::uint8_t v : frame.frame_memory) {
      seen[v] = true;
    }
  }
  EXPECT_EQ(std::count(std::begin(seen), std::end(seen), true), 256);
}

// Each way of composing, against the pixel-by-pixel reference, for phases
// that reach the ends of the table.
class ComposerPaths : public ::testing::Test {
 protected:
  // Clearing comes first because it also zeroes the wave table. The numeric environment is in
  // force just while the table is built, and is put back before a test body runs. The video
  // segment is selected last, as the frame must land in the memory that compose_with reads.
  void SetUp() override {
    animation::clear_program_variables();
    machine::reset_display_adapter();
    machine::establish_numeric_environment();
    animation::build_wave_table();
    machine::restore_numeric_environment();
    machine::select_store_segment(machine::video_segment);
  }

  // Besides the bytes, this holds the variables a routine leaves behind, so a faster path must
  // also end with the same loop state as the reference.
  struct Result {
    Frame segment;
    int y, x, row_sum;
    long pixel_offset;
  };

  static Result compose_with(void (*path)(), int p1, int p2, int p3) {
    animation::P1 = static_cast<std::int16_t>(p1);
    animation::P2 = static_cast<std::int16_t>(p2);
    animation::P3 = static_cast<std::int16_t>(p3);
    // Bytes past the frame must stay as they were.
    std::memset(machine::display.video.bytes, 0xA5, sizeof machine::display.video.bytes);
    path();
    // The segment is copied out because the next call fills the same memory again.
    return Result{
        Frame(machine::display.video.bytes, machine::display.video.bytes + machine::segment_bytes),
        animation::y, animation::x, animation::row_sum, animation::pixel_offset};
  }
};

TEST_F(ComposerPaths, EveryPathStoresTheReferenceBytes) {
  std::vector<std::pair<const char*, void (*)()>> paths = {
      {"portable", animation::composer::portable}, {"compose_frame", animation::compose_frame}};
#if defined(__x86_64__)
  // Built for x86-64 alone, and tried only where the check reports AVX2; elsewhere the other two
  // paths are still compared.
  if (animation::composer::avx2_available()) {
    paths.emplace_back("avx2", animation::composer::avx2);
  }
#endif
  // 318, 318 and 316 are the highest values the phases reach in steps of 3, 2 and 4. The last row
  // holds values outside the program's own cycle: P2 is even there and P3 a multiple of 4, unlike
  // 7 and 313.
  const int phases[][3] = {{3, 2, 4}, {0, 0, 0}, {318, 318, 316}, {159, 0, 0}, {300, 7, 313}};
  for (const auto& p : phases) {
    const Result expected = compose_with(animation::composer::reference, p[0], p[1], p[2]);
    // Shows that the reference leaves the bytes past the frame alone; comparing whole segments
    // below then holds the other paths to the same.
    EXPECT_TRUE(std::all_of(expected.segment.begin() + machine::frame_bytes, expected.segment.end(),
                            [](std::uint8_t v) { return v == 0xA5; }));
    EXPECT_EQ(expected.pixel_offset, 64000);
    for (const auto& [name, path] : paths) {
      const Result got = compose_with(path, p[0], p[1], p[2]);
      EXPECT_EQ(got.segment, expected.segment)
          << name << " at " << p[0] << "," << p[1] << "," << p[2];
      EXPECT_EQ(got.y, expected.y) << name;
      EXPECT_EQ(got.x, expected.x) << name;
      EXPECT_EQ(got.row_sum, expected.row_sum) << name;
      EXPECT_EQ(got.pixel_offset, expected.pixel_offset) << name;
    }
  }
}

}  // namespace
