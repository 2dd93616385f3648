/*
 * Routes each call to the one encoder that the mode picks at construction and that stays in the
 * variant `picture_` from then on. A resize or a change of detail level goes through
 * apply_layout(), which refreshes `place_`, the source of the position and size getters. Kitty
 * frames take a path of their own in encode(), which also keeps the list of shared-memory files in
 * TerminalRestore current; cell and sixel frames are wrapped in a synchronized update there.
 */
#include "front_ends/terminal/terminal_picture.h"

#include <algorithm>

#include "front_ends/terminal/terminal_restore.h"

namespace front_ends::terminal {
namespace {

constexpr std::string_view begin_synchronized = "\x1b[?2026h";
constexpr std::string_view end_synchronized = "\x1b[?2026l";

ModePicture picture_for(PictureMode mode, const TerminalReport& report) {
  switch (mode) {
    case PictureMode::kitty_shared_memory:
    case PictureMode::kitty_png:
      return ModePicture(std::in_place_type<KittyPicture>, mode);
    case PictureMode::sixel:
      return ModePicture(std::in_place_type<SixelPicture>, report);
    case PictureMode::true_colour_cells:
    case PictureMode::redefined_palette_cells:
    case PictureMode::stock_palette_cells:
      break;
  }
  return ModePicture(std::in_place_type<CellPicture>, mode, report);
}

}  // namespace

TerminalPicture::TerminalPicture(PictureMode mode, const TerminalReport& report)
    : mode_(mode), picture_(picture_for(mode, report)) {
  synchronized_ =
      report.synchronized_output &&
      std::visit([](const auto& picture) { return picture.synchronizes_frames; }, picture_);
  // Computed once, here, so restore_text() can hand out the same string whatever is drawn later.
  restore_text_ = std::visit([](const auto& picture) { return picture.restore_text(); }, picture_);
  if (synchronized_) {
    // An end in the middle of a frame ends its synchronized update too.
    restore_text_.insert(0, end_synchronized);
  }
}

const std::string& TerminalPicture::enter_text() const {
  // The lambda spells out its reference return type: with plain `auto` it would return a copy, and
  // the caller would get a reference to a dead temporary.
  return std::visit([](const auto& picture) -> const std::string& { return picture.enter_text(); },
                    picture_);
}

bool TerminalPicture::take_late_shared_memory_answer() {
  if (mode_ != PictureMode::kitty_png) {
    return false;
  }
  mode_ = PictureMode::kitty_shared_memory;
  // std::get cannot throw here, because `mode_` is kitty_png only while `picture_` holds a
  // KittyPicture.
  std::get<KittyPicture>(picture_).encoder().use_shared_memory();
  return true;
}

std::size_t TerminalPicture::cut_point(std::string_view owed) const {
  return std::visit([&](const auto& picture) { return picture.cut_point(owed); }, picture_);
}

void TerminalPicture::hold_question_object(std::unique_ptr<SharedMemoryObject> object) {
  // The move comes before the publishing, since leftover_files() reads `question_object_`; an
  // object held before is destroyed by it.
  question_object_ = std::move(object);
  TerminalRestore::set_leftover_files(leftover_files());
}

std::unique_ptr<SharedMemoryObject> TerminalPicture::release_question_object() {
  std::unique_ptr<SharedMemoryObject> object = std::move(question_object_);
  TerminalRestore::set_leftover_files(leftover_files());
  return object;
}

std::vector<std::string> TerminalPicture::leftover_files() const {
  const auto* kitty = std::get_if<KittyPicture>(&picture_);
  std::vector<std::string> files =
      kitty != nullptr ? kitty->encoder().object_files() : std::vector<std::string>();
  if (question_object_ && question_object_->still_there()) {
    files.push_back(question_object_->file());
  }
  return files;
}

void TerminalPicture::remove_leftovers() {
  if (auto* kitty = std::get_if<KittyPicture>(&picture_)) {
    kitty->encoder().remove_objects();
  }
  question_object_.reset();
}

void TerminalPicture::set_terminal_size(int columns, int rows, CellSize cell) {
  std::visit([&](auto& picture) { picture.set_terminal_size(columns, rows, cell); }, picture_);
  apply_layout();
}

void TerminalPicture::apply_layout() {
  std::visit(
      [&](auto& picture) {
        picture.show_at(detail_level_);
        place_ = picture.place_at(detail_level_);
      },
      picture_);
}

void TerminalPicture::set_detail_level(int level) {
  // A kitty picture therefore stays at level 0.
  if (!follows_link()) {
    return;
  }
  detail_level_ = std::clamp(level, 0, detail_levels - 1);
  apply_layout();
}

std::array<std::size_t, detail_levels> TerminalPicture::frame_bytes_at_levels(
    std::size_t frame_bytes) const {
  return std::visit(
      [&](const auto& picture) {
        return picture.frame_bytes_at_levels(frame_bytes, detail_level_);
      },
      picture_);
}

bool TerminalPicture::encode(const machine::FrameView& view, std::string& out) {
  if (auto* kitty = std::get_if<KittyPicture>(&picture_)) {
    const bool encoded = kitty->encode(view, out);
    if (kitty->encoder().take_objects_changed()) {
      TerminalRestore::set_leftover_files(leftover_files());
    }
    // The encoder may be sending PNG although the mode was shared memory; `mode_` follows it, so
    // mode() tells the truth and a late answer can still switch back.
    if (kitty->encoder().transport() == KittyTransport::png) {
      mode_ = PictureMode::kitty_png;
    }
    return encoded;
  }
  const std::size_t start = out.size();
  if (synchronized_) {
    out.append(begin_synchronized);
  }
  const std::size_t frame_start = out.size();
  const bool encoded =
      std::visit([&](auto& picture) { return picture.encode(view, out); }, picture_);
  // Size decides, not `encoded`. With 100 bytes already in `out`, the 8-byte begin sequence puts
  // `frame_start` at 108; if the encoder adds nothing, `out` shrinks back to 100 and earlier bytes
  // stay untouched.
  if (out.size() == frame_start) {
    out.resize(start);  // nothing changed: nothing to synchronize either
  } else if (synchronized_) {
    out.append(end_synchronized);
  }
  return encoded;
}

}  // namespace front_ends::terminal
