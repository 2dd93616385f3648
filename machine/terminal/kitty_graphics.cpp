/*
 * Turns a frame into escapes that show it as one image, appended to the caller's string. encode()
 * takes the image id not on screen, gets the pixels ready as RGB in a shared-memory object or as a
 * PNG, then appends the cursor move, the image and the deletion of the image before. Whatever can
 * fail comes before the first append, so a false return leaves the string, the cursor flag and the
 * current id as they were.
 */
#include "machine/terminal/kitty_graphics.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "machine/indexed_png.h"
#include "machine/terminal/colour_codes.h"

namespace machine::terminal {
namespace {

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The most base64 one escape of a frame carries.
constexpr std::size_t chunk_bytes = 4096;
constexpr std::size_t rgb_frame_bytes = static_cast<std::size_t>(frame_bytes) * 3;

void append_number(int value, std::string& out) {
  out += std::to_string(value);
}

// Where the picture's top-left cell is, and the size it fills.
void append_placement(const PixelLayout& layout, std::string& out) {
  out += ",c=";
  append_number(layout.columns, out);
  out += ",r=";
  append_number(layout.rows, out);
  // The cursor stays where it is: an image in the last row cannot scroll.
  out += ",C=1";
}

// Escape rows and columns count from 1 and the layout's from 0, hence the + 1. The flag allows one
// move per layout, as set_layout() clears it.
void append_move(const PixelLayout& layout, bool& placed, std::string& out) {
  if (placed) {
    return;
  }
  placed = true;
  out += "\x1b[";
  append_number(layout.top + 1, out);
  out += ';';
  append_number(layout.left + 1, out);
  out += 'H';
}

}  // namespace

void append_base64(std::span<const std::uint8_t> bytes, std::string& out) {
  const std::size_t start = out.size();
  // Each started group of 3 bytes takes 4 digits: 4 bytes give (4 + 2) / 3 * 4 = 8. The code below
  // fills exactly this room through a raw pointer, so the two must agree.
  out.resize(start + (bytes.size() + 2) / 3 * 4);
  char* p = out.data() + start;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned>(bytes[i]) << 16 |
                       static_cast<unsigned>(bytes[i + 1]) << 8 | bytes[i + 2];
    *p++ = base64_digits[v >> 18];
    *p++ = base64_digits[(v >> 12) & 63];
    *p++ = base64_digits[(v >> 6) & 63];
    *p++ = base64_digits[v & 63];
  }
  // One or two bytes are left over: one gives two digits and two '=', two give three digits and
  // one '='. The missing low bits count as zero.
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = static_cast<unsigned>(bytes[i]) << 16 |
                       (two ? static_cast<unsigned>(bytes[i + 1]) << 8 : 0);
    *p++ = base64_digits[v >> 18];
    *p++ = base64_digits[(v >> 12) & 63];
    *p++ = two ? base64_digits[(v >> 6) & 63] : '=';
    *p++ = '=';
  }
}

std::string shared_memory_prefix() {
  return "/kestra1-" + std::to_string(::getpid()) + "-";
}

KittyEncoder::KittyEncoder(KittyTransport transport, std::string shared_memory_prefix)
    : transport_(transport), prefix_(std::move(shared_memory_prefix)) {
  png_.reserve(64 * 1024);
}

KittyEncoder::~KittyEncoder() {
  if (transport_ == KittyTransport::shared_memory) {
    remove_objects();
  }
}

std::string KittyEncoder::object_name(int image_id) const {
  return prefix_ + std::to_string(image_id);
}

void KittyEncoder::remove_objects() const {
  for (const int id : {1, 2}) {
    ::shm_unlink(object_name(id).c_str());
  }
}

bool KittyEncoder::put_in_shared_memory(const FrameView& view, int image_id) {
  const std::string name = object_name(image_id);
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    return false;  // EEXIST: the terminal has not read the frame before last
  }
  rgb_.resize(rgb_frame_bytes);
  // The palette is converted once per frame, so each pixel costs only a lookup.
  std::array<Rgb, dac_entries> colours{};
  for (int i = 0; i < dac_entries; ++i) {
    colours[static_cast<std::size_t>(i)] = display_colour((*view.dac)[static_cast<std::size_t>(i)]);
  }
  std::uint8_t* p = rgb_.data();
  for (int i = 0; i < frame_bytes; ++i) {
    const Rgb c = colours[view.frame_memory[i]];
    p[0] = c.red;
    p[1] = c.green;
    p[2] = c.blue;
    p += 3;
  }
  // write() may take less than asked, so the loop goes on from where it stopped. On failure the
  // half-filled object is unlinked; left there, it would make O_EXCL refuse this id next time.
  std::size_t written = 0;
  while (written < rgb_.size()) {
    const ssize_t n = ::write(fd, rgb_.data() + written, rgb_.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      ::close(fd);
      ::shm_unlink(name.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

bool KittyEncoder::encode(const FrameView& view, std::string& out) {
  if (!layout_.fits) {
    return true;
  }
  // image_id_ starts at 2, so the ids run 1, 2, 1, and after a failed frame the next one tries the
  // same id again.
  const int id = image_id_ == 1 ? 2 : 1;
  if (transport_ == KittyTransport::shared_memory) {
    if (!put_in_shared_memory(view, id)) {
      return false;
    }
    append_move(layout_, cursor_placed_, out);
    out += "\x1b_Ga=T,f=24,t=s,s=320,v=200,q=2,i=";
    append_number(id, out);
    append_placement(layout_, out);
    out += ';';
    const std::string name = object_name(id);
    append_base64({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, out);
    out += "\x1b\\";
  } else {
    if (!machine::encode_indexed_png(view, &png_)) {
      return false;
    }
    append_move(layout_, cursor_placed_, out);
    // Each escape carries a multiple of 3 bytes, so base64 needs no padding
    // until the last.
    constexpr std::size_t raw_per_chunk = chunk_bytes / 4 * 3;
    // A PNG of 7000 bytes goes out as 3072, 3072 and 856; only the first escape has the placement
    // keys, and only the last has m=0.
    std::size_t sent = 0;
    bool first = true;
    while (sent < png_.size()) {
      const std::size_t n = std::min(raw_per_chunk, png_.size() - sent);
      const bool last = sent + n == png_.size();
      out += "\x1b_G";
      if (first) {
        out += "a=T,f=100,q=2,i=";
        append_number(id, out);
        append_placement(layout_, out);
        out += ',';
        first = false;
      }
      out += last ? "m=0;" : "m=1;";
      append_base64({png_.data() + sent, n}, out);
      out += "\x1b\\";
      sent += n;
    }
  }
  // image_id_ still names the old picture here, so this must come before the assignment below.
  if (shown_) {
    out += "\x1b_Ga=d,d=I,q=2,i=";
    append_number(image_id_, out);
    out += "\x1b\\";
  }
  image_id_ = id;
  shown_ = true;
  return true;
}

}  // namespace machine::terminal
