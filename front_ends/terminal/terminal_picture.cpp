#include "front_ends/terminal/terminal_picture.h"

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
    cells_->encode(view, out);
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
