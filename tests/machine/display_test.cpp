/*
 * Checks the emulated display adapter: mode setting, the palette and its ports, and stores into
 * frame memory. All of them work on the one global display, which keeps its contents after a run,
 * so a test first sets the state it relies on and can look at the result once the program has
 * ended. Tests of single stores call the machine directly after a reset. The others run a small
 * body as a whole program, with a recorder in place of a real screen that counts openings and
 * keeps frames and port writes.
 */
#include "machine/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/support/program_run.h"

namespace {

using machine::ColourEntry;
using machine::display;

TEST(DefaultPalette, MatchesTheVgaBiosEntries) {
  const auto& dac = machine::default_palette();
  // Intensities are in the DAC's 6-bit range, 0 to 63, not 0 to 255.
  const std::pair<int, ColourEntry> expected[] = {
      {0, {0, 0, 0}},    {1, {0, 0, 42}},     {6, {42, 21, 0}},  {7, {42, 42, 42}},
      {8, {21, 21, 21}}, {15, {63, 63, 63}},  {16, {0, 0, 0}},   {31, {63, 63, 63}},
      {32, {0, 0, 63}},  {36, {63, 0, 63}},   {40, {63, 0, 0}},  {44, {63, 63, 0}},
      {48, {0, 63, 0}},  {52, {0, 63, 63}},   {55, {0, 16, 63}}, {56, {31, 31, 63}},
      {104, {0, 0, 28}}, {247, {11, 12, 16}}, {248, {0, 0, 0}},  {255, {0, 0, 0}}};
  for (const auto& [entry, colour] : expected) {
    EXPECT_EQ(dac[entry], colour) << "entry " << entry;
  }
}

// Runs body inside the machine, after start-up, then takes the normal end.
template <void (*Body)()>
test_support::ProgramRun inside_machine(front_ends::recorder::Recorder& recorder) {
  return test_support::run_with_output(recorder, machine::Program{[] {},
                                                                  [] {
                                                                    Body();
                                                                    // Gives a body that returns the normal end with exit
                                                                    // code 0. A body stopped by a run-time error does
                                                                    // not get this far.
                                                                    machine::end_program();
                                                                  }});
}

void mode_set_over_old_contents() {
  // Memory and one palette entry are filled with values that a mode set must replace; without
  // this, contents that were already clear would pass unnoticed.
  std::memset(display.video.bytes, 0x77, sizeof display.video.bytes);
  display.dac[255] = ColourEntry{9, 9, 9};
  machine::set_display_mode(machine::mode_13h_request);
  EXPECT_TRUE(std::all_of(display.video.bytes, display.video.bytes + machine::frame_bytes,
                          [](std::uint8_t v) { return v == 0; }));
  EXPECT_EQ(display.dac, machine::default_palette());
}

TEST(SetDisplayMode, ClearsFrameMemoryAndLoadsTheDefaultPalette) {
  front_ends::recorder::Recorder recorder;
  const auto run = inside_machine<mode_set_over_old_contents>(recorder);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(recorder.opens, 1);
  EXPECT_EQ(recorder.closes, 1);
}

void mode_set_without_display() {
  std::memset(display.video.bytes, 0x77, sizeof display.video.bytes);
  machine::set_display_mode(machine::mode_13h_request);
  // The failing mode set ends the program from inside the call, so reaching this line is itself
  // the failure.
  ADD_FAILURE() << "the mode set returned";
}

TEST(SetDisplayMode, FailsWithError5AndChangesNothingWhenNoDisplayCanShowIt) {
  front_ends::recorder::Recorder recorder;
  recorder.display_available = false;
  const auto run = inside_machine<mode_set_without_display>(recorder);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_TRUE(run.standard_output.starts_with("\r\nIllegal function call in module KESTRA1  at "))
      << run.standard_output;
  // The fill value is still there, which shows that the mode set failed before it cleared
  // anything.
  EXPECT_EQ(display.video.bytes[0], 0x77);
  EXPECT_EQ(display.display_mode, machine::start_up_text_mode);
  // The end hands the display back even after a failed mode set.
  EXPECT_EQ(recorder.closes, 1);
}

void dac_protocol() {
  using machine::port_write;
  display.dac = machine::default_palette();
  // Two data writes do not change an entry yet; a new index write drops them.
  port_write(0x3C8, 10);
  port_write(0x3C9, 1);
  port_write(0x3C9, 2);
  EXPECT_EQ(display.dac[10], machine::default_palette()[10]);
  port_write(0x3C8, 255);
  // Intensities keep their low 6 bits; the index wraps from 255 to 0.
  for (const std::uint8_t v : {0x41, 0x02, 0x03, 0x04, 0x05, 0x3F}) {
    port_write(0x3C9, v);
  }
  EXPECT_EQ(display.dac[255], (ColourEntry{1, 2, 3}));
  EXPECT_EQ(display.dac[0], (ColourEntry{4, 5, 63}));
  EXPECT_EQ(display.dac[10], machine::default_palette()[10]);
  EXPECT_EQ(display.dac[1], machine::default_palette()[1]);
}

TEST(DisplayColour, ExpandsEachSixBitIntensityToEightBits) {
  using machine::ColourEntry;
  using machine::DisplayColour;
  EXPECT_EQ(machine::display_colour(ColourEntry{0, 63, 42}), (DisplayColour{0, 255, 170}));
  // The result is rounded to the nearest value: 62 * 255 / 63 is 250.95 and gives 251, where plain
  // cutting would give 250.
  EXPECT_EQ(machine::display_colour(ColourEntry{1, 21, 62}), (DisplayColour{4, 85, 251}));
}

TEST(DacPorts, TakeRedGreenBlueAndMoveOnAfterTheThird) {
  front_ends::recorder::Recorder recorder;
  const machine::ObservedPortWrites observed(recorder);
  inside_machine<dac_protocol>(recorder);
  // Two index writes and eight data writes, so the two data writes that were dropped are observed
  // as well.
  EXPECT_EQ(recorder.port_writes.size(), 10U);
}

void recolour_between_refreshes() {
  machine::set_display_mode(machine::mode_13h_request);
  // Stores go to whichever segment was selected last, so this has to come before the store to
  // reach the screen.
  machine::select_store_segment(machine::video_segment);
  machine::store_byte(0, 200);
  machine::refresh_display();
  machine::port_write(0x3C8, 200);
  for (const std::uint8_t v : {10, 20, 30}) {
    machine::port_write(0x3C9, v);
  }
  machine::refresh_display();
}

TEST(DacPorts, AChangedEntryRecoloursPixelsAlreadyShown) {
  front_ends::recorder::Recorder recorder;
  // Frames count from 1: the first refresh shows the default colour, the second the changed one.
  recorder.frames_to_keep = {1, 2};
  inside_machine<recolour_between_refreshes>(recorder);
  const auto& first = recorder.kept_frames.at(1);
  const auto& second = recorder.kept_frames.at(2);
  // Equal pixels with a different palette entry show that the change of colour came from the DAC
  // alone, with no pixel stored again.
  EXPECT_EQ(first.frame_memory, second.frame_memory);
  EXPECT_EQ(second.dac[200], (ColourEntry{10, 20, 30}));
  EXPECT_NE(first.dac[200], second.dac[200]);
}

TEST(StoreByte, LandsAtItsPixelInFrameMemory) {
  machine::reset_display_adapter();
  machine::select_store_segment(machine::video_segment);
  // The corners of the address sum: the end of the first row, the start of the second at 320, and
  // the last pixel, 320 * 200 - 1.
  const std::pair<std::uint16_t, int> stores[] = {{0, 0}, {319, 319}, {320, 320}, {63999, 63999}};
  for (const auto& [offset, index] : stores) {
    machine::store_byte(offset, 0x1FF);  // only the low 8 bits are stored
    EXPECT_EQ(display.video.bytes[index], 0xFF) << offset;
  }
}

TEST(StoreByte, StaysInsideTheDataSegmentBeforeFrameMemoryIsSelected) {
  machine::reset_display_adapter();
  for (const std::uint16_t segment :
       {std::uint16_t{0}, std::uint16_t{0x1234}, std::uint16_t{0xB800}}) {
    machine::select_store_segment(segment);
    // The highest and lowest offsets of a 64 KB segment, so a store that ran past either end would
    // show.
    machine::store_byte(0xFFFF, 7);
    machine::store_byte(0, 9);
    EXPECT_EQ(display.data_segment.bytes[0xFFFF], 7);
    EXPECT_EQ(display.data_segment.bytes[0], 9);
  }
  // Frame memory was cleared by the reset and must still be so, since none of the segments above
  // is the video segment.
  EXPECT_TRUE(std::all_of(std::begin(display.video.bytes), std::end(display.video.bytes),
                          [](std::uint8_t v) { return v == 0; }));
  // The unshown tail of A000h is part of the segment, not beyond it.
  machine::select_store_segment(machine::video_segment);
  machine::store_byte(0xFFFF, 3);
  EXPECT_EQ(display.video.bytes[0xFFFF], 3);
}

}  // namespace
