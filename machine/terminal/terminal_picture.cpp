#include "machine/terminal/terminal_picture.h"

#include <unistd.h>

namespace machine::terminal {
namespace {

// Private sixel colour registers (xterm's mode 1070) off: registers set
// in one image stay for the next, so the DAC goes over once.
constexpr char share_registers[] = "\x1b[?1070l";
constexpr char private_registers[] = "\x1b[?1070h";

}  // namespace

TerminalPicture::TerminalPicture(PictureMode mode, const TerminalReport& report,
                                 const std::string& shared_memory_prefix)
    : mode_(mode) {
  switch (mode) {
    case PictureMode::kitty_shared_memory:
    case PictureMode::kitty_png:
      kitty_ = std::make_unique<KittyEncoder>(mode == PictureMode::kitty_shared_memory
                                                  ? KittyTransport::shared_memory
                                                  : KittyTransport::png,
                                              shared_memory_prefix);
      restore_text_ = KittyEncoder::delete_images;
      if (mode == PictureMode::kitty_shared_memory) {
        for (const int id : {1, 2}) {
          // Where the C library keeps POSIX shared memory; removing the file
          // is what shm_unlink does, and is safe in a signal handler.
          leftover_files_.push_back("/dev/shm" + kitty_->object_name(id));
        }
      }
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
}

void TerminalPicture::remove_leftovers() const {
  for (const std::string& file : leftover_files_) {
    ::unlink(file.c_str());
  }
}

void TerminalPicture::set_terminal_size(int columns, int rows, CellSize cell) {
  if (cells_) {
    const Layout layout = layout_for_terminal(columns, rows, cell.width_px, cell.height_px);
    cells_->set_layout(layout);
    fits_ = layout.fits;
    left_ = layout.left;
    top_ = layout.top;
    columns_ = layout.columns;
    rows_ = layout.rows;
    return;
  }
  const PixelLayout layout =
      kitty_ ? layout_in_whole_cells(columns, rows, cell) : layout_in_pixels(columns, rows, cell);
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

bool TerminalPicture::encode(const FrameView& view, std::string& out) {
  if (cells_) {
    cells_->encode(view, out);
    return true;
  }
  if (kitty_) {
    return kitty_->encode(view, out);
  }
  sixel_->encode(view, out);
  return true;
}

}  // namespace machine::terminal
