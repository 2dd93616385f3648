/*
 * Checks the palette the program loads, first as the sequence of port writes and then as the DAC
 * entries that result. run_first_frame runs the real program on a recorder and gives both, ending
 * the run with an Esc code at the first refresh.
 */
#include <gtest/gtest.h>

#include "animation/animation.h"
#include "machine/display.h"
#include "tests/support/program_run.h"

namespace {

using machine::ColourEntry;

struct Loaded {
  machine::Dac dac;
  std::vector<front_ends::recorder::PortWrite> writes;
};

Loaded run_first_frame() {
  front_ends::recorder::Recorder recorder;
  recorder.frames_to_keep = {1};
  recorder.key_script = {{1, {0x01}}};
  // Has to exist before the run starts, so that the recorder is told of the first write too.
  const machine::ObservedPortWrites observed(recorder);
  test_support::run_animation_on(recorder);
  return Loaded{recorder.kept_frames.at(1).dac, recorder.port_writes};
}

TEST(PaletteRamps, WritesOneIndexThen765DataBytes) {
  const auto loaded = run_first_frame();
  // 1 index and 255 entries of 3 bytes make 766. It is an ASSERT because the lines below index the
  // list.
  ASSERT_EQ(loaded.writes.size(), 766U);
  EXPECT_EQ(loaded.writes[0], (front_ends::recorder::PortWrite{0x3C8, 0}));
  for (std::size_t k = 1; k < loaded.writes.size(); ++k) {
    ASSERT_EQ(loaded.writes[k].port, 0x3C9) << k;
  }
  // Entry 66 of the second ramp: red 2, green 1, blue 0.
  const std::size_t entry_66 = 1 + 66 * 3;
  EXPECT_EQ(loaded.writes[entry_66].value, 2);
  EXPECT_EQ(loaded.writes[entry_66 + 1].value, 1);
  EXPECT_EQ(loaded.writes[entry_66 + 2].value, 0);
}

TEST(PaletteRamps, GivesTheTellingEntriesWithTiesToEven) {
  const auto dac = run_first_frame().dac;
  // Green is half of red in the second ramp: steps 3, 5 and 7 give 1.5, 2.5 and 3.5, stored as 2,
  // 2 and 4. In the fourth it is a quarter of blue, so steps 6, 10 and 14 give the same three.
  const std::pair<int, ColourEntry> expected[] = {
      {0, {0, 0, 0}},    {1, {1, 0, 0}},     {63, {63, 0, 0}},   {64, {0, 0, 0}},
      {65, {1, 0, 0}},   {66, {2, 1, 0}},    {67, {3, 2, 0}},    {69, {5, 2, 0}},
      {71, {7, 4, 0}},   {127, {63, 32, 0}}, {128, {0, 0, 0}},   {129, {0, 1, 0}},
      {131, {2, 3, 0}},  {133, {2, 5, 0}},   {191, {32, 63, 0}}, {192, {0, 0, 0}},
      {193, {0, 0, 1}},  {194, {0, 0, 2}},   {195, {0, 1, 3}},   {198, {0, 2, 6}},
      {202, {0, 2, 10}}, {206, {0, 4, 14}},  {254, {0, 16, 62}}, {255, {0, 0, 0}}};
  for (const auto& [entry, colour] : expected) {
    EXPECT_EQ(dac[entry], colour) << "entry " << entry;
  }
}

TEST(PaletteRamps, EachRampClimbsFromBlackInItsOwnChannel) {
  const auto dac = run_first_frame().dac;
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(dac[i], (ColourEntry{static_cast<std::uint8_t>(i), 0, 0})) << i;
    EXPECT_EQ(dac[64 + i].red, i);
    EXPECT_EQ(dac[128 + i].green, i);
    // Entry 255 gets no data bytes and stays black, so the last ramp stops at 62.
    if (i < 63) {
      EXPECT_EQ(dac[192 + i].blue, i);
    }
  }
}

}  // namespace
