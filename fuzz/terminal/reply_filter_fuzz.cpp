// Feeds the filter that takes a terminal's replies out of its input any
// bytes, cut into reads at any points, then lays out and draws the picture
// in every mode from what the replies reported.
//
// Whatever arrives, the filter must not fault or keep back more than one
// longest reply; the keys it passes on and the report it makes must not
// depend on how the bytes were split; the keys are the input with replies
// taken out, never anything else; bytes with no ESC among them are keys as
// they are. And no size a terminal reports may fault a layout or an encoder.
//
// The input: two bytes choosing the split, two each for the terminal's
// columns and rows and for the kernel's window size in pixels, then what
// the terminal sends.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "front_ends/terminal/picture_mode.h"
#include "front_ends/terminal/pixel_layout.h"
#include "front_ends/terminal/terminal_picture.h"
#include "front_ends/terminal/terminal_queries.h"
#include "machine/display.h"
#include "pieces.h"

namespace {

using front_ends::terminal::ReplyFilter;
using front_ends::terminal::TerminalReport;
using front_ends::terminal::fuzzing::Cut;
using front_ends::terminal::fuzzing::next_piece;

struct Filtered {
  std::vector<std::uint8_t> keys;
  TerminalReport report;
};

Filtered filter_in_pieces(std::span<const std::uint8_t> bytes, Cut cut, std::uint32_t seed) {
  ReplyFilter filter;
  Filtered result;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t piece = next_piece(cut, seed, bytes.size() - at, 64);
    filter.filter(bytes.subspan(at, piece), result.keys);
    at += piece;
    if (filter.pending_bytes() > ReplyFilter::max_reply) {
      std::abort();  // more kept back than the longest reply
    }
  }
  filter.expire(result.keys);
  if (filter.has_pending()) {
    std::abort();  // expire() takes everything kept
  }
  result.report = filter.report();
  return result;
}

// Whether `part` is `whole` with some bytes taken out.
bool is_subsequence(const std::vector<std::uint8_t>& part, std::span<const std::uint8_t> whole) {
  std::size_t i = 0;
  for (const std::uint8_t byte : whole) {
    if (i < part.size() && part[i] == byte) {
      ++i;
    }
  }
  return i == part.size();
}

int read_u16(const std::uint8_t* p) {
  return p[0] << 8 | p[1];
}

// Every mode laid out on this terminal from what was reported, and a frame
// drawn in each kind: kitty, sixel up to 640 x 480 (the largest picture's
// frame takes a second here, and the unit tests draw it), and cells, whose
// three colour depths lay out alike.
void draw_in_every_mode(const TerminalReport& report, int columns, int rows, int kernel_width_px,
                        int kernel_height_px) {
  using namespace front_ends::terminal;
  // Broad bands of eight colours: what the encoders do per pixel does not
  // depend on the sizes, and few colours keep each run short.
  std::vector<std::uint8_t> frame(machine::frame_bytes);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const std::size_t x = i % machine::frame_width;
    const std::size_t y = i / machine::frame_width;
    frame[i] = static_cast<std::uint8_t>((x / 40 + y / 25) & 7);
  }
  const machine::Dac dac = machine::default_palette();
  const machine::FrameView view{frame.data(), &dac};
  const CellSize cell = cell_size_from(
      columns, rows, CellSize{report.cell_width_px, report.cell_height_px}, report.window_width_px,
      report.window_height_px, kernel_width_px, kernel_height_px);
  if (cell.width_px <= 0 || cell.height_px <= 0) {
    std::abort();
  }
  std::string out;
  // kitty's shared memory lays out as PNG does; objects in /dev/shm for
  // every input would only slow the search.
  for (const PictureMode mode :
       {PictureMode::kitty_png, PictureMode::sixel, PictureMode::true_colour_cells,
        PictureMode::redefined_palette_cells, PictureMode::stock_palette_cells}) {
    TerminalPicture picture(mode, report);
    picture.set_terminal_size(columns, rows, cell);
    if (picture.fits() &&
        (picture.left() < 0 || picture.top() < 0 || picture.left() + picture.columns() > columns ||
         picture.top() + picture.rows() > rows)) {
      std::abort();  // the picture out of the terminal
    }
    const PixelLayout pixels = layout_in_pixels(columns, rows, cell);
    if (pixels.fits && (pixels.width_px > max_screen_px || pixels.height_px > max_screen_px)) {
      std::abort();  // a picture larger than any screen
    }
    if ((mode == PictureMode::sixel && pixels.width_px * pixels.height_px > 640 * 480) ||
        mode == PictureMode::redefined_palette_cells || mode == PictureMode::stock_palette_cells) {
      continue;
    }
    out.clear();
    picture.encode(view, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t header = 10;
  if (size < header) {
    return 0;
  }
  const std::uint32_t seed = static_cast<std::uint32_t>(read_u16(data));
  const int columns = read_u16(data + 2);
  const int rows = read_u16(data + 4);
  const int kernel_width_px = read_u16(data + 6);
  const int kernel_height_px = read_u16(data + 8);
  const std::span<const std::uint8_t> bytes{data + header, size - header};

  const Filtered whole = filter_in_pieces(bytes, Cut::whole, 0);
  for (const Filtered& other :
       {filter_in_pieces(bytes, Cut::bytes, 0), filter_in_pieces(bytes, Cut::seeded, seed)}) {
    if (other.keys != whole.keys || !(other.report == whole.report)) {
      std::abort();  // the same bytes gave other keys or another report in another split
    }
  }
  if (!is_subsequence(whole.keys, bytes)) {
    std::abort();  // a key that was not typed
  }
  if (std::find(bytes.begin(), bytes.end(), 0x1b) == bytes.end() &&
      !std::equal(whole.keys.begin(), whole.keys.end(), bytes.begin(), bytes.end())) {
    std::abort();  // no escape, so nothing is a reply
  }
  draw_in_every_mode(whole.report, columns, rows, kernel_width_px, kernel_height_px);
  return 0;
}
