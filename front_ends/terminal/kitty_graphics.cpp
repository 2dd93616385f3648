#include "front_ends/terminal/kitty_graphics.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "front_ends/terminal/colour_codes.h"
#include "picture/indexed_png.h"

namespace front_ends::terminal {
namespace {

constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The most base64 one escape of a frame carries.
constexpr std::size_t chunk_bytes = 4096;
constexpr std::size_t rgb_frame_bytes = static_cast<std::size_t>(machine::frame_bytes) * 3;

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

std::string unforeseeable_shared_memory_name() {
  // 64 bits: no guess comes near, and the name stays short on the wire.
  std::uint8_t random[8];
  std::size_t got = 0;
  while (got < sizeof random) {
    const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return {};
    }
    got += static_cast<std::size_t>(n);
  }
  constexpr char hex[] = "0123456789abcdef";
  std::string name = "/kestra1-";
  for (const std::uint8_t byte : random) {
    name += hex[byte >> 4];
    name += hex[byte & 15];
  }
  return name;
}

bool SharedMemoryObject::create(const std::string& folder, std::span<const std::uint8_t> bytes) {
  remove();
  // A name taken already is another's (or a link laid for this one): never
  // opened, never removed; another name is tried instead.
  for (int attempt = 0; attempt < 4 && fd_ < 0; ++attempt) {
    const std::string name = unforeseeable_shared_memory_name();
    if (name.empty()) {
      return false;
    }
    const std::string path = folder + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) {
        continue;
      }
      return false;
    }
    folder_ = folder;
    name_ = name;
    fd_ = fd;
  }
  if (fd_ < 0) {
    return false;
  }
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      remove();  // just made, in a folder where only its owner removes it
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
}

bool SharedMemoryObject::still_there() const {
  // In a sticky folder such as /dev/shm only the owner (or the terminal,
  // running as the same user) removes a name, so while the object has a
  // link it is this name.
  struct stat st {};
  return fd_ >= 0 && ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

void SharedMemoryObject::remove() {
  if (fd_ < 0) {
    return;
  }
  if (still_there()) {
    ::unlink(file().c_str());
  }
  ::close(fd_);
  fd_ = -1;
  name_.clear();
}

KittyEncoder::KittyEncoder(KittyTransport transport, std::string folder)
    : transport_(transport), folder_(std::move(folder)) {
  png_.reserve(64 * 1024);
}

std::vector<std::string> KittyEncoder::object_files() const {
  std::vector<std::string> files;
  for (const SharedMemoryObject& object : objects_) {
    if (object.still_there()) {
      files.push_back(object.file());
    }
  }
  return files;
}

void KittyEncoder::remove_objects() {
  for (SharedMemoryObject& object : objects_) {
    object.remove();
  }
  objects_changed_ = true;
}

bool KittyEncoder::put_in_shared_memory(const machine::FrameView& view, int image_id) {
  rgb_.resize(rgb_frame_bytes);
  std::array<Rgb, machine::dac_entries> colours{};
  for (int i = 0; i < machine::dac_entries; ++i) {
    colours[static_cast<std::size_t>(i)] =
        machine::display_colour((*view.dac)[static_cast<std::size_t>(i)]);
  }
  std::uint8_t* p = rgb_.data();
  for (int i = 0; i < machine::frame_bytes; ++i) {
    const Rgb c = colours[view.frame_memory[i]];
    p[0] = c.red;
    p[1] = c.green;
    p[2] = c.blue;
    p += 3;
  }
  objects_changed_ = true;
  return objects_[image_id - 1].create(folder_, rgb_);
}

void KittyEncoder::append_png_escapes(int image_id, std::string& out) {
  // Each escape carries a multiple of 3 bytes, so base64 needs no padding
  // until the last.
  constexpr std::size_t raw_per_chunk = chunk_bytes / 4 * 3;
  std::size_t sent = 0;
  bool first = true;
  while (sent < png_.size()) {
    const std::size_t n = std::min(raw_per_chunk, png_.size() - sent);
    const bool last = sent + n == png_.size();
    out += "\x1b_G";
    if (first) {
      out += "a=T,f=100,q=2,i=";
      append_number(image_id, out);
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

bool KittyEncoder::encode(const machine::FrameView& view, std::string& out) {
  if (!layout_.fits) {
    return true;
  }
  const int id = image_id_ == 1 ? 2 : 1;
  if (transport_ == KittyTransport::shared_memory) {
    if (objects_[id - 1].still_there()) {
      return false;  // the terminal has not read the frame before last
    }
    if (!put_in_shared_memory(view, id)) {
      // No object can be made here (no room, no such folder, no randomness):
      // the frames go in-band from now on.
      transport_ = KittyTransport::png;
    }
  }
  if (transport_ == KittyTransport::shared_memory) {
    append_move(layout_, cursor_placed_, out);
    out += "\x1b_Ga=T,f=24,t=s,s=320,v=200,q=2,i=";
    append_number(id, out);
    append_placement(layout_, out);
    out += ';';
    const std::string& name = objects_[id - 1].name();
    append_base64({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()}, out);
    out += "\x1b\\";
  } else {
    if (!picture::encode_indexed_png(view, &png_)) {
      return false;
    }
    append_move(layout_, cursor_placed_, out);
    append_png_escapes(id, out);
  }
  if (shown_) {
    out += "\x1b_Ga=d,d=I,q=2,i=";
    append_number(image_id_, out);
    out += "\x1b\\";
  }
  image_id_ = id;
  shown_ = true;
  return true;
}

}  // namespace front_ends::terminal
