/*
 * Builds one encoder for the mode given at construction and routes layouts and frames to it. Which
 * pointer is set tells the other methods what to do, with sixel as the case left when the other
 * two are null. A layout goes to the encoder, and its place and size are copied here for callers.
 * Only kitty can skip a frame or leave files behind, so encode() passes its file list on to
 * TerminalRestore.
 */
#include "machine/terminal/terminal_picture.h"

#include "machine/terminal/terminal_restore.h"

namespace machine::terminal {
namespace {

// Private sixel colour registers (xterm's mode 1070) off: registers set
// in one image stay for the next, so the DAC goes over once.
constexpr char share_registers[] = "\x1b[?1070l";
constexpr char private_registers[] = "\x1b[?1070h";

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
      // With a report of 1, sharing holds only once enter_text_ has been written, so that must go
      // out before the first image. A report of 2 needs no text, and 0 makes each image set its
      // own.
      sixel_->set_registers_shared(report.private_colour_registers != 0);
      break;
    case PictureMode::true_colour_cells:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::true_colour);
      break;
    case PictureMode::redefined_palette_cells:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::redefined_palette);
      // Built from the palette as reported so far, so the colour replies must be in before
      // construction.
      restore_text_ = palette_restore(report.palette);
      break;
    case PictureMode::stock_palette_cells:
      cells_ = std::make_unique<CellEncoder>(ColourDepth::palette_256);
      break;
  }
}

std::vector<std::string> TerminalPicture::leftover_files() const {
  return kitty_ ? kitty_->object_files() : std::vector<std::string>();
}

void TerminalPicture::remove_leftovers() {
  if (kitty_) {
    kitty_->remove_objects();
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
    const bool encoded = kitty_->encode(view, out);
    // Checked even when the frame was skipped, so the list given to TerminalRestore follows each
    // change.
    if (kitty_->take_objects_changed()) {
      TerminalRestore::set_leftover_files(kitty_->object_files());
    }
    // The encoder may have gone over from shared memory to PNG; mode() has to follow.
    if (kitty_->transport() == KittyTransport::png) {
      mode_ = PictureMode::kitty_png;
    }
    return encoded;
  }
  sixel_->encode(view, out);
  return true;
}

}  // namespace machine::terminal
