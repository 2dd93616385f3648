// The frame as an image of the kitty graphics protocol, which the terminal
// scales into the picture's cells itself.
//
// Each frame is transmitted and placed under one of two image ids in turn,
// and the image of the frame before is deleted after it: the new picture
// covers the old one before the old one goes, so nothing blinks. The pixels
// travel either in shared memory (only a terminal on this machine can read
// it; the escape carries just the object's name) or in-band as a PNG of
// the 256 indexed colours (machine/indexed_png.h), base64 in escapes of at
// most 4096 bytes each.
//
// A shared-memory object is created for each frame and the terminal
// removes it once read. One still there when the next frame of its id is
// due means the terminal is behind: that frame is not sent.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "machine/front_end.h"
#include "machine/terminal/pixel_layout.h"

namespace machine::terminal {

// Appends `bytes` in base64, padded.
void append_base64(std::span<const std::uint8_t> bytes, std::string& out);

enum class KittyTransport { png, shared_memory };

// The start of this process's shared-memory object names: "/kestra1-PID-".
std::string shared_memory_prefix();

class KittyEncoder {
 public:
  // `shared_memory_prefix` begins the name of every object this encoder
  // creates, e.g. "/kestra1-1234-"; unused for PNG.
  KittyEncoder(KittyTransport transport, std::string shared_memory_prefix);
  ~KittyEncoder();
  KittyEncoder(const KittyEncoder&) = delete;
  KittyEncoder& operator=(const KittyEncoder&) = delete;

  void set_layout(const PixelLayout& layout) {
    layout_ = layout;
    cursor_placed_ = false;
  }
  // Appends the escapes that show this frame and delete the one before;
  // false, with nothing appended, when the terminal has not yet taken the
  // shared memory of the frame before last.
  bool encode(const FrameView& view, std::string& out);

  // Deletes both images and frees their data; for every end.
  static constexpr char delete_images[] = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\\x1b_Ga=d,d=I,i=2,q=2\x1b\\";
  // The names of the shared-memory objects this encoder may have left.
  [[nodiscard]] std::string object_name(int image_id) const;
  // Removes what the terminal has not taken.
  void remove_objects() const;

  [[nodiscard]] KittyTransport transport() const { return transport_; }

 private:
  bool put_in_shared_memory(const FrameView& view, int image_id);

  KittyTransport transport_;
  std::string prefix_;
  PixelLayout layout_{};
  int image_id_ = 2;  // the id of the image shown; the next frame takes the other
  bool shown_ = false;
  // Where the cursor is: at the picture's top-left cell once it has been
  // put there, since the images leave it in place and nothing else moves it.
  bool cursor_placed_ = false;
  std::vector<std::uint8_t> png_;
  std::vector<std::uint8_t> rgb_;
};

}  // namespace machine::terminal
