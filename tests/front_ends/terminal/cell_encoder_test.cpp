#include "front_ends/terminal/cell_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "machine/display.h"
#include "screen_model.h"
#include "test_frame.h"

namespace front_ends::terminal {
namespace {

using testing_support::palette_tag;
using testing_support::rgb_tag;
using testing_support::ScreenModel;

constexpr char half_block[] = "\xE2\x96\x80";
constexpr char lower_half_block[] = "\xE2\x96\x84";

using testing_support::Frame;
using testing_support::patterned_frame;

std::uint32_t expected_colour(ColourDepth depth, const Frame& f, int x, int y) {
  const Rgb rgb = machine::display_colour(f.dac[f.memory[y * machine::frame_width + x]]);
  if (depth != ColourDepth::palette_256) {
    return rgb_tag | static_cast<std::uint32_t>(rgb.red << 16 | rgb.green << 8 | rgb.blue);
  }
  return palette_tag | static_cast<std::uint32_t>(nearest_palette_256(rgb));
}

// Every picture cell shows its two pixels; every other cell is untouched.
void expect_screen_shows(const ScreenModel& screen, const Layout& layout, ColourDepth depth,
                         const Frame& f) {
  for (int row = 0; row < layout.terminal_rows; ++row) {
    for (int column = 0; column < layout.terminal_columns; ++column) {
      const auto& cell = screen.cell(row, column);
      const int r = row - layout.top;
      const int c = column - layout.left;
      if (r < 0 || r >= layout.rows || c < 0 || c >= layout.columns) {
        ASSERT_TRUE(cell.text.empty()) << "outside the picture at " << row << "," << column;
        continue;
      }
      const int x = frame_column_of(layout, c);
      const testing_support::CellHalves halves = testing_support::halves_of(cell);
      ASSERT_NE(halves.upper, 0u) << "no half block or space at " << row << "," << column;
      // Through the redefined palette, a palette entry shows its colour.
      const auto shown = [&](std::uint32_t colour) {
        if (depth == ColourDepth::redefined_palette && (colour & palette_tag) != 0) {
          return screen.palette[colour & 0xFF];
        }
        return colour;
      };
      ASSERT_EQ(shown(halves.upper), expected_colour(depth, f, x, frame_row_of(layout, 2 * r)))
          << row << "," << column;
      ASSERT_EQ(shown(halves.lower), expected_colour(depth, f, x, frame_row_of(layout, 2 * r + 1)))
          << row << "," << column;
    }
  }
}

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// The picture cells an output writes: half blocks, upper or lower, and
// spaces (no escape sequence the encoder writes has a space in it).
std::size_t cells_written(const std::string& text) {
  return count(text, half_block) + count(text, lower_half_block) + count(text, " ");
}

struct EncoderCase {
  ColourDepth depth;
  int terminal_columns;
  int terminal_rows;
};

void PrintTo(const EncoderCase& c, std::ostream* os) {
  *os << (c.depth == ColourDepth::true_colour         ? "24-bit "
          : c.depth == ColourDepth::redefined_palette ? "redefined palette "
                                                      : "256-colour ")
      << c.terminal_columns << " x " << c.terminal_rows;
}

class EncoderCaseTest : public testing::TestWithParam<EncoderCase> {};

TEST_P(EncoderCaseTest, DrawsAFrameThenOnlyItsChanges) {
  const EncoderCase& p = GetParam();
  const Layout layout = layout_for_terminal(p.terminal_columns, p.terminal_rows);
  ASSERT_TRUE(layout.fits);
  CellEncoder encoder(p.depth);
  encoder.set_layout(layout);
  ScreenModel screen(p.terminal_columns, p.terminal_rows);

  const Frame first = patterned_frame(0);
  std::string out;
  encoder.encode(first.view(), out);
  screen.feed(out);
  expect_screen_shows(screen, layout, p.depth, first);
  EXPECT_TRUE(screen.unknown_sequences.empty());
  EXPECT_EQ(screen.foreground, 0u) << "colours are reset after each frame";

  // A second frame with most of the picture moved on, then one pixel.
  Frame second = patterned_frame(5);
  std::copy_n(first.memory.begin(), machine::frame_bytes / 2, second.memory.begin());
  out.clear();
  encoder.encode(second.view(), out);
  screen.feed(out);
  expect_screen_shows(screen, layout, p.depth, second);

  Frame third = second;
  const int x = frame_column_of(layout, 3);
  const int y = frame_row_of(layout, 2 * 2 + 1);
  third.memory[y * machine::frame_width + x] =
      static_cast<std::uint8_t>(third.memory[y * machine::frame_width + x] ^ 0x80);
  out.clear();
  encoder.encode(third.view(), out);
  EXPECT_EQ(cells_written(out), 1u);
  screen.feed(out);
  expect_screen_shows(screen, layout, p.depth, third);

  out.clear();
  encoder.encode(third.view(), out);
  EXPECT_TRUE(out.empty()) << "an unchanged frame writes nothing";
}

INSTANTIATE_TEST_SUITE_P(Sizes, EncoderCaseTest,
                         testing::Values(EncoderCase{ColourDepth::true_colour, 160, 60},
                                         EncoderCase{ColourDepth::palette_256, 160, 60},
                                         EncoderCase{ColourDepth::redefined_palette, 160, 60},
                                         EncoderCase{ColourDepth::redefined_palette, 80, 24},
                                         EncoderCase{ColourDepth::true_colour, 80, 24},
                                         EncoderCase{ColourDepth::palette_256, 100, 70},
                                         EncoderCase{ColourDepth::true_colour, 16, 6},
                                         EncoderCase{ColourDepth::true_colour, 330, 125}));

TEST(CellEncoder, RecoloursCellsWhenOnlyTheDacChanges) {
  const Layout layout = layout_for_terminal(80, 30);
  CellEncoder encoder(ColourDepth::true_colour);
  encoder.set_layout(layout);
  ScreenModel screen(80, 30);
  Frame f;  // every pixel index 0
  f.memory[0] = 9;
  std::string out;
  encoder.encode(f.view(), out);
  screen.feed(out);
  f.dac[0] = machine::ColourEntry{63, 32, 1};
  out.clear();
  encoder.encode(f.view(), out);
  screen.feed(out);
  expect_screen_shows(screen, layout, ColourDepth::true_colour, f);
  // Changing an entry no pixel shows writes nothing.
  f.dac[200] = machine::ColourEntry{1, 2, 3};
  out.clear();
  encoder.encode(f.view(), out);
  EXPECT_TRUE(out.empty());
}

// With the redefined palette the terminal recolours the cells itself, as
// the DAC does: a new DAC is a new palette and no cell is written again.
TEST(CellEncoder, RedefinesThePaletteWhenTheDacChanges) {
  const Layout layout = layout_for_terminal(80, 30);
  CellEncoder encoder(ColourDepth::redefined_palette);
  encoder.set_layout(layout);
  ScreenModel screen(80, 30);
  Frame f = patterned_frame(1);
  std::string out;
  encoder.encode(f.view(), out);
  screen.feed(out);
  f.dac[f.memory[0]] = machine::ColourEntry{63, 32, 1};
  out.clear();
  encoder.encode(f.view(), out);
  EXPECT_TRUE(out.starts_with("\x1b]4;0;rgb:"));
  EXPECT_EQ(cells_written(out), 0u);
  screen.feed(out);
  expect_screen_shows(screen, layout, ColourDepth::redefined_palette, f);
}

TEST(CellEncoder, GivesTheMostUsedColourTheShortestNumber) {
  const Layout layout = layout_for_terminal(160, 60);
  CellEncoder encoder(ColourDepth::redefined_palette);
  encoder.set_layout(layout);
  Frame f;
  std::fill(f.memory.begin(), f.memory.end(), std::uint8_t{77});
  std::fill_n(f.memory.begin(), 320 * 50, std::uint8_t{200});
  f.dac[77] = machine::ColourEntry{1, 2, 3};
  f.dac[200] = machine::ColourEntry{4, 5, 6};
  f.dac[201] = machine::ColourEntry{4, 5, 6};  // the same colour: the same index
  std::string out;
  encoder.encode(f.view(), out);
  EXPECT_NE(out.find("\x1b]4;0;rgb:04/08/0c;1;rgb:10/14/18;"), std::string::npos);
  // The first 16 indexed colours by their own SGR codes: the most used
  // colour as background 40, the next as 41 (the cells whose two pixels
  // are alike are spaces).
  EXPECT_NE(out.find("\x1b[40m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[41m"), std::string::npos);
  EXPECT_EQ(out.find("38;5;"), std::string::npos);
  EXPECT_EQ(out.find("48;5;"), std::string::npos);
  EXPECT_EQ(count(out, "]4;"), 1u);
}

// Past the 16 colours with codes of their own, the indexed colours are
// named as 38;5;N and 48;5;N again; decoded, every one shows its colour.
TEST(CellEncoder, NamesTheIndexedColoursPastTheFirst16ByNumber) {
  const Layout layout = layout_for_terminal(32, 12);
  CellEncoder encoder(ColourDepth::redefined_palette);
  encoder.set_layout(layout);
  Frame f;
  for (int i = 0; i < machine::dac_entries; ++i) {
    f.dac[static_cast<std::size_t>(i)] =
        machine::ColourEntry{static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>(i >> 2),
                             static_cast<std::uint8_t>(i % 7)};
  }
  for (int i = 0; i < machine::frame_bytes; ++i) {
    f.memory[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 / 5 % 40);
  }
  std::string out;
  encoder.encode(f.view(), out);
  EXPECT_NE(out.find("38;5;"), std::string::npos);
  EXPECT_NE(out.find("48;5;"), std::string::npos);
  EXPECT_NE(out.find("\x1b[9"), std::string::npos) << "the bright codes 90-97 in use";
  ScreenModel screen(32, 12);
  screen.feed(out);
  EXPECT_TRUE(screen.unknown_sequences.empty());
  expect_screen_shows(screen, layout, ColourDepth::redefined_palette, f);
}

// A cell whose pixels are the colours in place the other way round is the
// lower half block, with no colour named.
TEST(CellEncoder, TurnsTheHalfBlockOverWhereThatNamesNoColour) {
  const Layout layout = layout_for_terminal(160, 60);
  CellEncoder encoder(ColourDepth::palette_256);
  encoder.set_layout(layout);
  Frame f;
  std::string out;
  encoder.encode(f.view(), out);
  f.memory[frame_column_of(layout, 2)] = 15;
  f.memory[frame_row_of(layout, 1) * machine::frame_width + frame_column_of(layout, 3)] = 15;
  out.clear();
  encoder.encode(f.view(), out);
  EXPECT_EQ(out, "\x1b[1;3H\x1b[38;5;231;48;5;16m" + std::string(half_block) + lower_half_block +
                     "\x1b[0m");
}

TEST(CellEncoder, NamesAColourOnlyWhereItChanges) {
  const Layout layout = layout_for_terminal(160, 60);
  CellEncoder encoder(ColourDepth::true_colour);
  encoder.set_layout(layout);
  Frame f;
  f.dac[0] = machine::ColourEntry{10, 20, 30};
  std::string out;
  encoder.encode(f.view(), out);
  // One colour everywhere: named once, as the background of spaces, then
  // only the spaces and the moves from one row to the next.
  EXPECT_EQ(count(out, "38;2;"), 0u);
  EXPECT_EQ(count(out, "48;2;"), 1u);
  EXPECT_EQ(count(out, " "), static_cast<std::size_t>(160 * 60));
  EXPECT_EQ(cells_written(out), static_cast<std::size_t>(160 * 60));
  EXPECT_EQ(count(out, "H"), 60u);
}

TEST(CellEncoder, SkipsUnchangedCellsWithinARow) {
  const Layout layout = layout_for_terminal(160, 60);
  CellEncoder encoder(ColourDepth::palette_256);
  encoder.set_layout(layout);
  Frame f;
  std::string out;
  encoder.encode(f.view(), out);
  // Two changed cells in row 0, ten cells apart.
  f.memory[frame_column_of(layout, 2)] = 15;
  f.memory[frame_column_of(layout, 12)] = 15;
  out.clear();
  encoder.encode(f.view(), out);
  EXPECT_EQ(out, "\x1b[1;3H\x1b[38;5;231;48;5;16m" + std::string(half_block) + "\x1b[9C" +
                     half_block + "\x1b[0m");
}

TEST(CellEncoder, RedrawsEverythingAfterTheScreenIsForgotten) {
  const Layout layout = layout_for_terminal(64, 24);
  CellEncoder encoder(ColourDepth::true_colour);
  encoder.set_layout(layout);
  const Frame f = patterned_frame(3);
  std::string out;
  encoder.encode(f.view(), out);
  const std::size_t full = out.size();
  EXPECT_EQ(full, full_redraw_bytes(ColourDepth::true_colour, layout, f.view()));
  encoder.forget_screen();
  out.clear();
  encoder.encode(f.view(), out);
  EXPECT_EQ(out.size(), full);
}

}  // namespace
}  // namespace front_ends::terminal
