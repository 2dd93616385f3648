/*
 * Checks the table of 641 whole numbers from which the picture is made: entry i is 32 + 32 * cos(2
 * * pi * i / 320), rounded to the nearest, so it runs from 0 to 64 and covers two periods plus a
 * closing entry. Single values, sums and symmetries come first and say what kind of error
 * occurred; the full listing then pins down each entry. The fixture builds the table anew for each
 * test.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "animation/animation.h"
#include "machine/numeric.h"

namespace {

class WaveTable : public ::testing::Test {
 protected:
  // The order matters: clearing zeroes the table, so it must come before the build, and the
  // numeric environment must be in force while the cosines are computed and rounded.
  void SetUp() override {
    animation::clear_program_variables();
    machine::establish_numeric_environment();
    animation::build_wave_table();
  }
  // GoogleTest calls this even after a failed assertion, so the changed environment does not leak
  // into the next test.
  void TearDown() override { machine::restore_numeric_environment(); }
};

TEST_F(WaveTable, HoldsTheRoundedCosineAtTheTellingIndices) {
  // The indices sit where the value changes or the curve turns. For example, entry 40 is 32 + 32 *
  // 0.7071 = 54.63, stored as 55, and entries 79, 80 and 81 step through the middle as 33, 32 and
  // 31.
  const std::pair<int, int> expected[] = {
      {0, 64},   {9, 64},   {10, 63},  {16, 62},  {40, 55},  {53, 48},  {79, 33}, {80, 32},
      {81, 31},  {100, 20}, {120, 9},  {150, 1},  {151, 0},  {160, 0},  {169, 0}, {170, 1},
      {240, 32}, {320, 64}, {330, 63}, {400, 32}, {560, 32}, {637, 64}, {640, 64}};
  for (const auto& [index, value] : expected) {
    EXPECT_EQ(animation::wave_table[index], value) << "index " << index;
  }
}

// The indices are mirror images of one another: 311 is 320 - 9, 329 is 320 + 9 and 631 is 640 - 9,
// while 169, 471 and 489 follow from 151 likewise. Cutting off the fraction would give 63 in place
// of 64 at each of the four around 9.
TEST_F(WaveTable, RoundsTheNearHalfValuesTheRightWay) {
  // 63.5016 at 9 and 0.4983 at 151: rounding, not truncation.
  for (const int i : {0, 9, 311, 329, 631}) {
    EXPECT_EQ(animation::wave_table[i], 64) << i;
  }
  for (const int i : {151, 169, 471, 489}) {
    EXPECT_EQ(animation::wave_table[i], 0) << i;
  }
}

TEST_F(WaveTable, SumsTo20544WithItsSymmetries) {
  // Each period of 320 entries averages 32 and adds 10240; two of them make 20480, and the closing
  // entry of 64 brings 20544.
  EXPECT_EQ(std::accumulate(std::begin(animation::wave_table), std::end(animation::wave_table), 0),
            20544);
  // With i up to 320 the first check reaches index 640, the last entry.
  for (int i = 0; i <= 320; ++i) {
    EXPECT_EQ(animation::wave_table[i + 320], animation::wave_table[i]) << i;
    EXPECT_EQ(animation::wave_table[320 - i], animation::wave_table[i]) << i;
  }
  // Half a period mirrors the curve about 32, so the pairs add up to 64: entry 40 is 55 and entry
  // 120 is 9.
  for (int i = 0; i <= 160; ++i) {
    EXPECT_EQ(animation::wave_table[160 - i], 64 - animation::wave_table[i]) << i;
  }
}

// The whole table, the same on every host: the x86-64 Linux build's, whose
// cosine was then the C library's.
TEST_F(WaveTable, IsTheSameWholeTableOnEveryHost) {
  // The length comes from the program's constant. Too many values here would not compile, but too
  // few would be filled up with zeros and show only as mismatches at the end.
  const int expected[animation::wave_table_entries] = {
      64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 63, 63, 63, 63, 63, 63, 62, 62, 62, 62, 62, 61, 61,
      61, 61, 60, 60, 60, 59, 59, 59, 58, 58, 58, 57, 57, 56, 56, 55, 55, 55, 54, 54, 53, 53, 52,
      52, 51, 51, 50, 50, 49, 49, 48, 48, 47, 47, 46, 45, 45, 44, 44, 43, 42, 42, 41, 41, 40, 39,
      39, 38, 38, 37, 36, 36, 35, 35, 34, 33, 33, 32, 31, 31, 30, 29, 29, 28, 28, 27, 26, 26, 25,
      25, 24, 23, 23, 22, 22, 21, 20, 20, 19, 19, 18, 17, 17, 16, 16, 15, 15, 14, 14, 13, 13, 12,
      12, 11, 11, 10, 10, 9,  9,  9,  8,  8,  7,  7,  6,  6,  6,  5,  5,  5,  4,  4,  4,  3,  3,
      3,  3,  2,  2,  2,  2,  2,  1,  1,  1,  1,  1,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,  3,  3,  3,
      3,  4,  4,  4,  5,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  9,  10, 10, 11, 11, 12, 12,
      13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 19, 19, 20, 20, 21, 22, 22, 23, 23, 24, 25, 25,
      26, 26, 27, 28, 28, 29, 29, 30, 31, 31, 32, 33, 33, 34, 35, 35, 36, 36, 37, 38, 38, 39, 39,
      40, 41, 41, 42, 42, 43, 44, 44, 45, 45, 46, 47, 47, 48, 48, 49, 49, 50, 50, 51, 51, 52, 52,
      53, 53, 54, 54, 55, 55, 55, 56, 56, 57, 57, 58, 58, 58, 59, 59, 59, 60, 60, 60, 61, 61, 61,
      61, 62, 62, 62, 62, 62, 63, 63, 63, 63, 63, 63, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
      64, 64, 64, 64, 64, 64, 64, 64, 63, 63, 63, 63, 63, 63, 62, 62, 62, 62, 62, 61, 61, 61, 61,
      60, 60, 60, 59, 59, 59, 58, 58, 58, 57, 57, 56, 56, 55, 55, 55, 54, 54, 53, 53, 52, 52, 51,
      51, 50, 50, 49, 49, 48, 48, 47, 47, 46, 45, 45, 44, 44, 43, 42, 42, 41, 41, 40, 39, 39, 38,
      38, 37, 36, 36, 35, 35, 34, 33, 33, 32, 31, 31, 30, 29, 29, 28, 28, 27, 26, 26, 25, 25, 24,
      23, 23, 22, 22, 21, 20, 20, 19, 19, 18, 17, 17, 16, 16, 15, 15, 14, 14, 13, 13, 12, 12, 11,
      11, 10, 10, 9,  9,  9,  8,  8,  7,  7,  6,  6,  6,  5,  5,  5,  4,  4,  4,  3,  3,  3,  3,
      2,  2,  2,  2,  2,  1,  1,  1,  1,  1,  1,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
      0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,  3,  3,  3,  3,  4,
      4,  4,  5,  5,  5,  6,  6,  6,  7,  7,  8,  8,  9,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13,
      14, 14, 15, 15, 16, 16, 17, 17, 18, 19, 19, 20, 20, 21, 22, 22, 23, 23, 24, 25, 25, 26, 26,
      27, 28, 28, 29, 29, 30, 31, 31, 32, 33, 33, 34, 35, 35, 36, 36, 37, 38, 38, 39, 39, 40, 41,
      41, 42, 42, 43, 44, 44, 45, 45, 46, 47, 47, 48, 48, 49, 49, 50, 50, 51, 51, 52, 52, 53, 53,
      54, 54, 55, 55, 55, 56, 56, 57, 57, 58, 58, 58, 59, 59, 59, 60, 60, 60, 61, 61, 61, 61, 62,
      62, 62, 62, 62, 63, 63, 63, 63, 63, 63, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
  for (int i = 0; i < animation::wave_table_entries; ++i) {
    EXPECT_EQ(animation::wave_table[i], expected[i]) << "entry " << i;
  }
}

// The counter ends one past the last index, 640, and the main sequence test relies on this value
// to tell that the table is finished.
TEST_F(WaveTable, LeavesTheSetUpCounterPastTheLastEntry) {
  EXPECT_EQ(animation::setup_counter, 641);
}

}  // namespace
