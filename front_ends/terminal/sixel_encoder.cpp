/*
 * Writes a frame as sixel images. The layout becomes two scaling tables; encoding then walks the
 * picture in six-row bands, gathers one bit pattern per colour and writes the colours one after
 * another over the same band. set_layout() must run before encode(), which reads those tables. The
 * per-colour tables are reused by every band, so each band must leave them empty. The registers
 * last sent are remembered, so a shared palette need not be repeated while the DAC stays the same.
 */
#include "front_ends/terminal/sixel_encoder.h"

#include <algorithm>
#include <numeric>

#include "front_ends/terminal/decimal.h"

namespace front_ends::terminal {
namespace {

constexpr int band_height = 6;

// `count` columns of one sixel character.
char* put_run(char* p, char sixel, int count) {
  // "!3~" is no shorter than "~~~", so repeats start at four. A count of 0 writes nothing, which
  // the first flush of a colour relies on.
  if (count > 3) {
    *p++ = '!';
    p = put_decimal(p, count);
    *p++ = sixel;
  } else {
    for (int i = 0; i < count; ++i) {
      *p++ = sixel;
    }
  }
  return p;
}

}  // namespace

// One row of frame_width bytes per colour; a first column of -1 means the colour is not yet seen
// in the band.
SixelEncoder::SixelEncoder()
    : pattern_(static_cast<std::size_t>(machine::dac_entries) * machine::frame_width, 0) {
  used_.reserve(machine::dac_entries);
  first_column_.fill(-1);
}

void SixelEncoder::set_layout(const PixelLayout& layout) {
  layout_ = layout;
  frame_row_.assign(static_cast<std::size_t>(std::max(layout.height_px, 0)), 0);
  // Samples at pixel centres: at 400 pixels high, y = 399 gives 799 * 200 / 800 = 199, the last
  // frame row.
  for (int y = 0; y < layout.height_px; ++y) {
    frame_row_[static_cast<std::size_t>(y)] =
        (2 * y + 1) * machine::frame_height / (2 * layout.height_px);
  }
  // How many picture pixels each frame column fills: 2 each at 640 wide, and 0 for some columns
  // below 320. The counts add up to width_px.
  column_repeat_.fill(0);
  for (int x = 0; x < layout.width_px; ++x) {
    ++column_repeat_[static_cast<std::size_t>((2 * x + 1) * machine::frame_width /
                                              (2 * layout.width_px))];
  }
}

void SixelEncoder::append_registers(const machine::Dac& dac, std::string& out) {
  for (int i = 0; i < machine::dac_entries; ++i) {
    const machine::ColourEntry e = dac[static_cast<std::size_t>(i)];
    out += '#';
    out += std::to_string(i);
    out += ";2;";
    out += std::to_string(sixel_percentage(e.red));
    out += ';';
    out += std::to_string(sixel_percentage(e.green));
    out += ';';
    out += std::to_string(sixel_percentage(e.blue));
  }
}

void SixelEncoder::encode(const machine::FrameView& view, std::string& out) {
  if (!layout_.fits) {
    return;
  }
  // Each image a few bands of whole cells (and whole sixel rows) high, so
  // what comes after the frame (an end, a question) need not wait for all
  // of it. Where each image brings the registers along, or the cells'
  // size is not known, the frame is one image.
  int image_px = layout_.height_px;
  const int cell_px = layout_.cell.height_px;
  if (registers_shared_ && cell_px > 0) {
    // An image can start only at a cell, so its height must be whole cells as well as whole bands:
    // 16-pixel cells give steps of 48. Rounding the steps up keeps the count within
    // images_a_frame.
    const int step = std::lcm(band_height, cell_px);
    const int steps = (layout_.height_px + images_a_frame * step - 1) / (images_a_frame * step);
    image_px = std::max(steps, 1) * step;
  }
  last_register_bytes_ = 0;
  for (int image_top = 0; image_top < layout_.height_px; image_top += image_px) {
    const int image_bottom = std::min(layout_.height_px, image_top + image_px);
    append_image(view, image_top, image_bottom, cell_px > 0 ? image_top / cell_px : 0, out);
  }
}

void SixelEncoder::append_image(const machine::FrameView& view, int image_top, int image_bottom,
                                int top_cell, std::string& out) {
  // Cursor positions count from 1. The second parameter, 1, leaves undrawn pixels as they are.
  out += "\x1b[";
  out += std::to_string(layout_.top + top_cell + 1);
  out += ';';
  out += std::to_string(layout_.left + 1);
  out += "H\x1bP0;1;0q\"1;1;";
  out += std::to_string(layout_.width_px);
  out += ';';
  out += std::to_string(image_bottom - image_top);
  const std::size_t registers_start = out.size();
  // With shared registers, only the first image after a change carries them; later images of the
  // same frame find the DAC equal.
  if (!registers_shared_ || !registers_set_ || registers_dac_ != *view.dac) {
    append_registers(*view.dac, out);
    registers_dac_ = *view.dac;
    registers_set_ = true;
  }
  last_register_bytes_ += out.size() - registers_start;
  const std::uint8_t* frame = view.frame_memory;
  for (int band_top = image_top; band_top < image_bottom; band_top += band_height) {
    const int rows = std::min(band_height, image_bottom - band_top);
    used_.clear();
    for (int x = 0; x < machine::frame_width; ++x) {
      // A column with no picture pixels must not bring in a colour.
      if (column_repeat_[static_cast<std::size_t>(x)] == 0) {
        continue;
      }
      for (int k = 0; k < rows; ++k) {
        const auto row = static_cast<std::size_t>(band_top) + static_cast<std::size_t>(k);
        const std::uint8_t colour = frame[frame_row_[row] * machine::frame_width + x];
        std::uint8_t* pattern =
            pattern_.data() + static_cast<std::size_t>(colour) * machine::frame_width;
        if (first_column_[colour] < 0) {
          used_.push_back(colour);
          first_column_[colour] = x;
        }
        last_column_[colour] = x;
        // Bit k is the band's row k from the top: rows 0 and 2 give 5, written as '?' + 5 = 'D'.
        pattern[x] = static_cast<std::uint8_t>(pattern[x] | 1U << k);
      }
    }
    // Written through a pointer into room for the worst band: every colour
    // used with a run at every column.
    scratch_.resize(used_.size() * (machine::frame_width * 8 + 32) + 8);
    // Taken after the resize, which may move the storage.
    char* const begin = scratch_.data();
    char* p = begin;
    for (std::size_t u = 0; u < used_.size(); ++u) {
      const std::uint8_t colour = used_[u];
      std::uint8_t* pattern =
          pattern_.data() + static_cast<std::size_t>(colour) * machine::frame_width;
      *p++ = '#';
      p = put_decimal(p, colour);
      const int first = first_column_[colour];
      const int last = last_column_[colour];
      int skip = 0;
      // The skip counts picture pixels, not frame columns.
      for (int x = 0; x < first; ++x) {
        skip += column_repeat_[static_cast<std::size_t>(x)];
      }
      p = put_run(p, '?', skip);
      char run_char = 0;
      int run = 0;
      for (int x = first; x <= last; ++x) {
        const int repeat = column_repeat_[static_cast<std::size_t>(x)];
        if (repeat == 0) {
          continue;
        }
        const char c = static_cast<char>('?' + pattern[x]);
        // Cleared as it is read, so the next band starts from zeros.
        pattern[x] = 0;
        if (c == run_char) {
          run += repeat;
          continue;
        }
        p = put_run(p, run_char, run);
        run_char = c;
        run = repeat;
      }
      p = put_run(p, run_char, run);
      first_column_[colour] = -1;
      // The next colour starts again at the band's left edge; after the
      // last, the next band begins.
      *p++ = u + 1 < used_.size() ? '$' : '-';
    }
    // Only the part written is copied, not the whole worst-case room.
    out.append(begin, static_cast<std::size_t>(p - begin));
  }
  out += "\x1b\\";
}

}  // namespace front_ends::terminal
