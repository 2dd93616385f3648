#include "front_ends/terminal/terminal_picture.h"

#include <algorithm>

#include "front_ends/terminal/terminal_restore.h"

namespace front_ends::terminal {
namespace {

// Private sixel colour registers (xterm's mode 1070) off: registers set
// in one image stay for the next, so the DAC goes over once.
constexpr char share_registers[] = "\x1b[?1070l";
constexpr char private_registers[] = "\x1b[?1070h";
constexpr std::string_view begin_synchronized = "\x1b[?2026h";
constexpr std::string_view end_synchronized = "\x1b[?2026l";

}  // namespace

TerminalPicture::TerminalPicture(PictureMode mode, const TerminalReport& report) : mode_(mode) {
  switch (mode) {
    case PictureMode::kitty_shared_memory:
    case PictureMode::kitty_png:
      kitty_ = std::make_unique<KittyEncoder>(mode == PictureMode::kitty_shared_memory
                                                  ? KittyTransport::shared_memory
                                                  : KittyTransport::png);
      restore_text_ = KittyEncoder::delete_images;
      break;
    case PictureMode::sixel:
      sixel_ = std::make_unique<SixelEncoder>();
      // Shared registers where the terminal can be told to share them, or
      // says it already does; otherwise every image sets its own.
      if (report.private_colour_registers == 1) {
        enter_text_ = share_registers;
        restore_text_ = private_registers;
      }
      sixel_->set_registers_shared(report.private_colour_registers != 0);
      break;
    case PictureMode::true_colour_cells:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::true_colour);
      break;
    case PictureMode::redefined_palette_cells:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::redefined_palette);
      restore_text_ = palette_restore(report.palette);
      break;
    case PictureMode::stock_palette_cells:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::palette_256);
      break;
  }
  synchronized_ = report.synchronized_output && !kitty_;
  if (synchronized_) {
    // An end in the middle of a frame ends its synchronized update too.
    restore_text_.insert(0, end_synchronized);
  }
}

bool TerminalPicture::take_late_shared_memory_answer() {
  if (mode_ != PictureMode::kitty_png) {
    return false;
  }
  mode_ = PictureMode::kitty_shared_memory;
  kitty_->use_shared_memory();
  return true;
}

std::size_t TerminalPicture::cut_point(std::string_view owed) const {
  if (kitty_ || owed.empty()) {
    return owed.size();
  }
  // A cell ends where the next one's escape begins; a sixel band with its
  // graphics new line '-', or the image with its string terminator.
  const std::size_t end = cells_ ? owed.find('\x1b', 1) : owed.find_first_of("-\x1b", 1);
  return end == std::string_view::npos ? owed.size() : end + (cells_ ? 0 : 1);
}

void TerminalPicture::hold_question_object(std::unique_ptr<SharedMemoryObject> object) {
  question_object_ = std::move(object);
  TerminalRestore::set_leftover_files(leftover_files());
}

std::unique_ptr<SharedMemoryObject> TerminalPicture::release_question_object() {
  std::unique_ptr<SharedMemoryObject> object = std::move(question_object_);
  TerminalRestore::set_leftover_files(leftover_files());
  return object;
}

std::vector<std::string> TerminalPicture::leftover_files() const {
  std::vector<std::string> files = kitty_ ? kitty_->object_files() : std::vector<std::string>();
  if (question_object_ && question_object_->still_there()) {
    files.push_back(question_object_->file());
  }
  return files;
}

void TerminalPicture::remove_leftovers() {
  if (kitty_) {
    kitty_->remove_objects();
  }
  question_object_.reset();
}

void TerminalPicture::set_terminal_size(int columns, int rows, CellSize cell) {
  cell_ = cell;
  if (cells_) {
    full_cells_ = layout_for_terminal(columns, rows, cell.width_px, cell.height_px);
  } else {
    full_pixels_ =
        kitty_ ? layout_in_whole_cells(columns, rows, cell) : layout_in_pixels(columns, rows, cell);
  }
  apply_layout();
}

Layout TerminalPicture::cell_layout_at(int level) const {
  if (level == 0 || !full_cells_.fits) {
    return full_cells_;
  }
  Layout layout = full_cells_;
  // Whole rows, and the columns nearest 4:3 to them: a column is the
  // finer step, so the picture comes nearest 4:3 that way.
  const long w = cell_.width_px > 0 ? cell_.width_px : 1;
  const long h = cell_.height_px > 0 ? cell_.height_px : 2;
  const int rows = full_cells_.rows * detail_widths[static_cast<std::size_t>(level)] / detail_parts;
  const int columns =
      std::min(full_cells_.columns, static_cast<int>((8 * rows * h + 3 * w) / (6 * w)));
  if (columns < min_picture_columns || rows < min_picture_rows) {
    layout.fits = false;
    return layout;
  }
  layout.columns = columns;
  layout.rows = rows;
  layout.left = full_cells_.left + (full_cells_.columns - columns) / 2;
  layout.top = full_cells_.top + (full_cells_.rows - layout.rows) / 2;
  return layout;
}

PixelLayout TerminalPicture::pixel_layout_at(int level) const {
  if (level == 0 || !full_pixels_.fits) {
    return full_pixels_;
  }
  PixelLayout layout = full_pixels_;
  // Whole multiples of 4 x 3, so the smaller picture is 4:3 exactly.
  const int units =
      full_pixels_.width_px * detail_widths[static_cast<std::size_t>(level)] / (detail_parts * 4);
  const int width = 4 * units;
  const int height = 3 * units;
  if (width < min_picture_width_px || height < min_picture_height_px) {
    layout.fits = false;
    return layout;
  }
  const int cw = std::max(cell_.width_px, 1);
  const int ch = std::max(cell_.height_px, 1);
  layout.width_px = width;
  layout.height_px = height;
  layout.columns = (width + cw - 1) / cw;
  layout.rows = (height + ch - 1) / ch;
  layout.left = full_pixels_.left + (full_pixels_.width_px - width) / 2 / cw;
  layout.top = full_pixels_.top + (full_pixels_.height_px - height) / 2 / ch;
  return layout;
}

void TerminalPicture::apply_layout() {
  if (cells_) {
    const Layout layout = cell_layout_at(detail_level_);
    CellEncoder& encoder = detail_level_ > 0 && stock_cells_ ? *stock_cells_ : *cells_;
    encoder.set_layout(layout);
    fits_ = layout.fits;
    left_ = layout.left;
    top_ = layout.top;
    columns_ = layout.columns;
    rows_ = layout.rows;
    return;
  }
  const PixelLayout layout = pixel_layout_at(detail_level_);
  if (kitty_) {
    kitty_->set_layout(layout);
  } else {
    sixel_->set_layout(layout);
    sixel_->forget_registers();
  }
  fits_ = layout.fits;
  left_ = layout.left;
  top_ = layout.top;
  columns_ = layout.columns;
  rows_ = layout.rows;
}

void TerminalPicture::set_detail_level(int level) {
  if (kitty_) {
    return;
  }
  detail_level_ = std::clamp(level, 0, detail_levels - 1);
  if (detail_level_ > 0 && mode_ == PictureMode::true_colour_cells && !stock_cells_) {
    stock_cells_ = std::make_unique<CellEncoder>(ColourDepth::palette_256);
  }
  apply_layout();
}

int TerminalPicture::picture_width() const {
  return cells_ ? columns_ : pixel_layout_at(detail_level_).width_px;
}

int TerminalPicture::picture_height() const {
  return cells_ ? rows_ : pixel_layout_at(detail_level_).height_px;
}

std::array<std::size_t, detail_levels> TerminalPicture::frame_bytes_at_levels(
    std::size_t frame_bytes) const {
  std::array<std::size_t, detail_levels> bytes{};
  if (kitty_) {
    return bytes;
  }
  const auto area = [&](int level) -> double {
    if (cells_) {
      const Layout layout = cell_layout_at(level);
      return layout.fits ? static_cast<double>(layout.columns) * layout.rows : 0;
    }
    // A sixel image's bytes follow its bands, each naming about as many
    // colours however wide: in proportion to its height, not its pixels.
    const PixelLayout layout = pixel_layout_at(level);
    return layout.fits ? static_cast<double>(layout.height_px) : 0;
  };
  // 24-bit colour codes against the stock colours': "38;2;RRR;GGG;BBB"
  // against "38;5;NNN", with the jumps and the half block alike.
  constexpr double stock_share_of_true_colour = 0.5;
  const auto colour_length = [&](int level) {
    return mode_ == PictureMode::true_colour_cells && level == 0 ? 1.0 : stock_share_of_true_colour;
  };
  const std::size_t fixed = sixel_ ? std::min(sixel_->last_register_bytes(), frame_bytes) : 0;
  const double current_area = area(detail_level_);
  if (current_area <= 0) {
    return bytes;
  }
  for (int level = 0; level < detail_levels; ++level) {
    const double a = area(level);
    if (a <= 0) {
      continue;
    }
    const double scaled = static_cast<double>(frame_bytes - fixed) * a / current_area *
                          (cells_ ? colour_length(level) / colour_length(detail_level_) : 1.0);
    bytes[static_cast<std::size_t>(level)] =
        fixed + std::max<std::size_t>(1, static_cast<std::size_t>(scaled));
  }
  return bytes;
}

bool TerminalPicture::encode(const machine::FrameView& view, std::string& out) {
  if (kitty_) {
    const bool encoded = kitty_->encode(view, out);
    if (kitty_->take_objects_changed()) {
      TerminalRestore::set_leftover_files(leftover_files());
    }
    if (kitty_->transport() == KittyTransport::png) {
      mode_ = PictureMode::kitty_png;
    }
    return encoded;
  }
  const std::size_t start = out.size();
  if (synchronized_) {
    out.append(begin_synchronized);
  }
  const std::size_t frame_start = out.size();
  if (cells_) {
    (detail_level_ > 0 && stock_cells_ ? *stock_cells_ : *cells_).encode(view, out);
  } else {
    sixel_->encode(view, out);
  }
  if (out.size() == frame_start) {
    out.resize(start);  // nothing changed: nothing to synchronize either
  } else if (synchronized_) {
    out.append(end_synchronized);
  }
  return true;
}

}  // namespace front_ends::terminal
