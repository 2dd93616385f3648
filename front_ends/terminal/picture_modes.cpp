#include "front_ends/terminal/picture_modes.h"

#include <algorithm>

#include "front_ends/terminal/colour_codes.h"

namespace front_ends::terminal {
namespace {

// Private sixel colour registers (xterm's mode 1070) off: registers set
// in one image stay for the next, so the DAC goes over once.
constexpr char share_registers[] = "\x1b[?1070l";
constexpr char private_registers[] = "\x1b[?1070h";

PicturePlace place_of(const Layout& layout) {
  return {layout.fits, layout.left,    layout.top, layout.columns,
          layout.rows, layout.columns, layout.rows};
}

PicturePlace place_of(const PixelLayout& layout) {
  return {layout.fits, layout.left,     layout.top,      layout.columns,
          layout.rows, layout.width_px, layout.height_px};
}

// Whole multiples of 4 x 3 below full size, so the smaller picture is 4:3
// exactly.
PixelLayout pixel_layout_at(const PixelLayout& full, CellSize cell, int level) {
  if (level == 0 || !full.fits) {
    return full;
  }
  PixelLayout layout = full;
  const int units =
      full.width_px * detail_widths[static_cast<std::size_t>(level)] / (detail_parts * 4);
  const int width = 4 * units;
  const int height = 3 * units;
  if (width < min_picture_width_px || height < min_picture_height_px) {
    layout.fits = false;
    return layout;
  }
  const int cw = std::max(cell.width_px, 1);
  const int ch = std::max(cell.height_px, 1);
  layout.width_px = width;
  layout.height_px = height;
  layout.columns = (width + cw - 1) / cw;
  layout.rows = (height + ch - 1) / ch;
  layout.left = full.left + (full.width_px - width) / 2 / cw;
  layout.top = full.top + (full.height_px - height) / 2 / ch;
  return layout;
}

// What a frame would take at each level, from what the last one took at
// `level`: `fixed` bytes whatever the size, the rest in proportion to
// `measure` (0 where a level cannot be shown) and to `colour_length`.
template <class Measure, class ColourLength>
std::array<std::size_t, detail_levels> scaled_frame_bytes(std::size_t frame_bytes,
                                                          std::size_t fixed, int level,
                                                          Measure measure,
                                                          ColourLength colour_length) {
  std::array<std::size_t, detail_levels> bytes{};
  const double current = measure(level);
  if (current <= 0) {
    return bytes;
  }
  for (int other = 0; other < detail_levels; ++other) {
    const double a = measure(other);
    if (a <= 0) {
      continue;
    }
    const double scaled = static_cast<double>(frame_bytes - fixed) * a / current *
                          colour_length(other) / colour_length(level);
    bytes[static_cast<std::size_t>(other)] =
        fixed + std::max<std::size_t>(1, static_cast<std::size_t>(scaled));
  }
  return bytes;
}

}  // namespace

CellPicture::CellPicture(PictureMode mode, const TerminalReport& report) : mode_(mode) {
  switch (mode) {
    case PictureMode::true_colour_cells:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::true_colour);
      break;
    case PictureMode::redefined_palette_cells:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::redefined_palette);
      restore_text_ = palette_restore(report.palette);
      break;
    default:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::palette_256);
      break;
  }
  shown_ = cells_.get();
}

void CellPicture::set_terminal_size(int columns, int rows, CellSize cell) {
  cell_ = cell;
  full_ = layout_for_terminal(columns, rows, cell.width_px, cell.height_px);
}

Layout CellPicture::layout_at(int level) const {
  if (level == 0 || !full_.fits) {
    return full_;
  }
  Layout layout = full_;
  // Whole rows, and the columns nearest 4:3 to them: a column is the
  // finer step, so the picture comes nearest 4:3 that way.
  const long w = cell_.width_px > 0 ? cell_.width_px : 1;
  const long h = cell_.height_px > 0 ? cell_.height_px : 2;
  const int rows = full_.rows * detail_widths[static_cast<std::size_t>(level)] / detail_parts;
  const int columns = std::min(full_.columns, static_cast<int>((8 * rows * h + 3 * w) / (6 * w)));
  if (columns < min_picture_columns || rows < min_picture_rows) {
    layout.fits = false;
    return layout;
  }
  layout.columns = columns;
  layout.rows = rows;
  layout.left = full_.left + (full_.columns - columns) / 2;
  layout.top = full_.top + (full_.rows - layout.rows) / 2;
  return layout;
}

PicturePlace CellPicture::place_at(int level) const {
  return place_of(layout_at(level));
}

void CellPicture::show_at(int level) {
  if (level > 0 && mode_ == PictureMode::true_colour_cells && !stock_cells_) {
    stock_cells_ = std::make_unique<CellEncoder>(ColourDepth::palette_256);
  }
  shown_ = level > 0 && stock_cells_ ? stock_cells_.get() : cells_.get();
  shown_->set_layout(layout_at(level));
}

bool CellPicture::encode(const machine::FrameView& view, std::string& out) {
  shown_->encode(view, out);
  return true;
}

std::size_t CellPicture::cut_point(std::string_view owed) const {
  if (owed.empty()) {
    return 0;
  }
  const std::size_t end = owed.find('\x1b', 1);
  return end == std::string_view::npos ? owed.size() : end;
}

std::array<std::size_t, detail_levels> CellPicture::frame_bytes_at_levels(std::size_t frame_bytes,
                                                                          int level) const {
  // In proportion to the cells, and to the colour codes' length: 24-bit
  // colour codes against the stock colours', "38;2;RRR;GGG;BBB" against
  // "38;5;NNN", with the jumps and the half block alike.
  constexpr double stock_share_of_true_colour = 0.5;
  return scaled_frame_bytes(
      frame_bytes, 0, level,
      [&](int at) -> double {
        const Layout layout = layout_at(at);
        return layout.fits ? static_cast<double>(layout.columns) * layout.rows : 0;
      },
      [&](int at) {
        return mode_ == PictureMode::true_colour_cells && at == 0 ? 1.0
                                                                  : stock_share_of_true_colour;
      });
}

SixelPicture::SixelPicture(const TerminalReport& report) {
  // Shared registers where the terminal can be told to share them, or
  // says it already does; otherwise every image sets its own.
  if (report.private_colour_registers == 1) {
    enter_text_ = share_registers;
    restore_text_ = private_registers;
  }
  sixel_.set_registers_shared(report.private_colour_registers != 0);
}

void SixelPicture::set_terminal_size(int columns, int rows, CellSize cell) {
  cell_ = cell;
  full_ = layout_in_pixels(columns, rows, cell);
}

PixelLayout SixelPicture::layout_at(int level) const {
  return pixel_layout_at(full_, cell_, level);
}

PicturePlace SixelPicture::place_at(int level) const {
  return place_of(layout_at(level));
}

void SixelPicture::show_at(int level) {
  sixel_.set_layout(layout_at(level));
  sixel_.forget_registers();
}

bool SixelPicture::encode(const machine::FrameView& view, std::string& out) {
  sixel_.encode(view, out);
  return true;
}

std::size_t SixelPicture::cut_point(std::string_view owed) const {
  if (owed.empty()) {
    return 0;
  }
  const std::size_t end = owed.find_first_of("-\x1b", 1);
  return end == std::string_view::npos ? owed.size() : end + 1;
}

std::array<std::size_t, detail_levels> SixelPicture::frame_bytes_at_levels(std::size_t frame_bytes,
                                                                           int level) const {
  // The registers as they were, and the rest in proportion to the height:
  // a sixel image's bytes follow its bands, each naming about as many
  // colours however wide.
  return scaled_frame_bytes(
      frame_bytes, std::min(sixel_.last_register_bytes(), frame_bytes), level,
      [&](int at) -> double {
        const PixelLayout layout = layout_at(at);
        return layout.fits ? static_cast<double>(layout.height_px) : 0;
      },
      [](int) { return 1.0; });
}

KittyPicture::KittyPicture(PictureMode mode)
    : restore_text_(KittyEncoder::delete_images),
      kitty_(mode == PictureMode::kitty_shared_memory ? KittyTransport::shared_memory
                                                      : KittyTransport::png) {}

void KittyPicture::set_terminal_size(int columns, int rows, CellSize cell) {
  full_ = layout_in_whole_cells(columns, rows, cell);
}

PicturePlace KittyPicture::place_at(int /*level*/) const {
  return place_of(full_);
}

void KittyPicture::show_at(int /*level*/) {
  kitty_.set_layout(full_);
}

std::array<std::size_t, detail_levels> KittyPicture::frame_bytes_at_levels(
    std::size_t /*frame_bytes*/, int /*level*/) const {
  return {};
}

}  // namespace front_ends::terminal
