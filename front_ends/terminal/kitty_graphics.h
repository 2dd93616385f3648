// The frame as an image of the kitty graphics protocol, which the terminal
// scales into the picture's cells itself.
//
// Each frame is transmitted and placed under one of two image ids in turn,
// and the image of the frame before is deleted after it: the new picture
// covers the old one before the old one goes, so nothing blinks. The pixels
// travel either in shared memory (only a terminal on this machine can read
// it; the escape carries just the object's name) or in-band as a PNG of
// the 256 indexed colours (picture/indexed_png.h), base64 in escapes of at
// most 4096 bytes each.
//
// A shared-memory object is created for each frame, under a name no one
// can foresee, and the terminal removes it once read. One still there when
// the next frame of its id is due means the terminal is behind: that frame
// is not sent. Where no object can be made the frames go as PNG instead.
// Only objects this encoder made, and only while they are still there
// under its name, are ever removed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "front_ends/terminal/pixel_layout.h"
#include "machine/front_end.h"

namespace front_ends::terminal {

// Appends `bytes` in base64, padded.
void append_base64(std::span<const std::uint8_t> bytes, std::string& out);

enum class KittyTransport { png, shared_memory };

// Where the C library keeps POSIX shared memory: an object's name is a file
// there, so making and removing it is open() and unlink(), safe in a signal
// handler too.
inline constexpr char shared_memory_folder[] = "/dev/shm";

// A shared-memory object name that no one can foresee, "/kestra1-" and 64
// random bits in hex; empty when there is no randomness to be had.
std::string unforeseeable_shared_memory_name();

// A shared-memory object this process made, kept open so that it can tell
// when the terminal has taken it (removed its name) and remove it only
// while the name is still its own.
class SharedMemoryObject {
 public:
  SharedMemoryObject() = default;
  ~SharedMemoryObject() { remove(); }
  SharedMemoryObject(const SharedMemoryObject&) = delete;
  SharedMemoryObject& operator=(const SharedMemoryObject&) = delete;

  // Makes a new object of `bytes` in `folder` under a new unforeseeable
  // name, giving up the one held before; false, holding none, when none can
  // be made.
  bool create(const std::string& folder, std::span<const std::uint8_t> bytes);
  // Whether an object is held and its name is still there.
  [[nodiscard]] bool still_there() const;
  // Removes the name if it is still there, and lets the object go.
  void remove();
  [[nodiscard]] const std::string& name() const { return name_; }  // "/kestra1-..."
  [[nodiscard]] std::string file() const { return folder_ + name_; }

 private:
  std::string folder_;
  std::string name_;
  int fd_ = -1;
};

class KittyEncoder {
 public:
  // `folder` is where the shared-memory objects are made (tests give one
  // of their own); unused for PNG.
  explicit KittyEncoder(KittyTransport transport, std::string folder = shared_memory_folder);

  void set_layout(const PixelLayout& layout) {
    layout_ = layout;
    cursor_placed_ = false;
  }
  // Appends the escapes that show this frame and delete the one before;
  // false, with nothing appended, when the terminal has not yet taken the
  // shared memory of the frame before last.
  bool encode(const machine::FrameView& view, std::string& out);

  // Deletes both images and frees their data; for every end.
  static constexpr char delete_images[] = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b_Ga=d,d=I,i=2,q=2\x1b\\";
  // The files of the objects the terminal has not taken yet.
  [[nodiscard]] std::vector<std::string> object_files() const;
  // Whether they may have changed since last asked.
  bool take_objects_changed() { return std::exchange(objects_changed_, false); }
  // Removes what the terminal has not taken.
  void remove_objects();

  // PNG from the start, or since shared memory could not be made.
  [[nodiscard]] KittyTransport transport() const { return transport_; }
  // The terminal answered late that it reads this machine's memory.
  void use_shared_memory() { transport_ = KittyTransport::shared_memory; }

 private:
  bool put_in_shared_memory(const machine::FrameView& view, int image_id);
  void append_png_escapes(int image_id, std::string& out);

  KittyTransport transport_;
  std::string folder_;
  SharedMemoryObject objects_[2];  // of image ids 1 and 2
  bool objects_changed_ = false;
  PixelLayout layout_{};
  int image_id_ = 2;  // the id of the image shown; the next frame takes the other
  bool shown_ = false;
  // Where the cursor is: at the picture's top-left cell once it has been
  // put there, since the images leave it in place and nothing else moves it.
  bool cursor_placed_ = false;
  std::vector<std::uint8_t> png_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace front_ends::terminal
