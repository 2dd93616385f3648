#include <gtest/gtest.h>

#include <numeric>

#include "animation/animation.h"
#include "machine/numeric.h"

namespace {

class WaveTable : public ::testing::Test {
 protected:
  void SetUp() override {
    animation::clear_program_variables();
    machine::establish_numeric_environment();
    animation::build_wave_table();
  }
  void TearDown() override { machine::restore_numeric_environment(); }
};

TEST_F(WaveTable, HoldsTheRoundedCosineAtTheTellingIndices) {
  const std::pair<int, int> expected[] = {
      {0, 64},   {9, 64},   {10, 63},  {16, 62},  {40, 55},  {53, 48},  {79, 33}, {80, 32},
      {81, 31},  {100, 20}, {120, 9},  {150, 1},  {151, 0},  {160, 0},  {169, 0}, {170, 1},
      {240, 32}, {320, 64}, {330, 63}, {400, 32}, {560, 32}, {637, 64}, {640, 64}};
  for (const auto& [index, value] : expected) {
    EXPECT_EQ(animation::wave_table[index], value) << "index " << index;
  }
}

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
  EXPECT_EQ(std::accumulate(std::begin(animation::wave_table), std::end(animation::wave_table), 0),
            20544);
  for (int i = 0; i <= 320; ++i) {
    EXPECT_EQ(animation::wave_table[i + 320], animation::wave_table[i]) << i;
    EXPECT_EQ(animation::wave_table[320 - i], animation::wave_table[i]) << i;
  }
  for (int i = 0; i <= 160; ++i) {
    EXPECT_EQ(animation::wave_table[160 - i], 64 - animation::wave_table[i]) << i;
  }
}

TEST_F(WaveTable, LeavesTheSetUpCounterPastTheLastEntry) {
  EXPECT_EQ(animation::setup_counter, 641);
}

}  // namespace
