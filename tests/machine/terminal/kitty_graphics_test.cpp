/*
 * Checks the escape sequences that carry a frame to a terminal as an image, by reading the text
 * the encoder appends. The base64 helper is tried alone first, and the PNG test then uses it to
 * build the payload it expects. Both encoder tests set a layout before the first encode and reuse
 * one encoder for several frames, because image numbers, and with shared memory the objects not
 * yet taken, carry over from frame to frame.
 */
#include "machine/terminal/kitty_graphics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "machine/display.h"
#include "machine/indexed_png.h"
#include "machine/terminal/colour_codes.h"
#include "test_frame.h"

namespace machine::terminal {
namespace {

using testing_support::Frame;

Frame patterned_frame() {
  return testing_support::patterned_frame(0);
}

// A frame that no compressor can shrink much: a PNG of several escapes.
Frame noisy_frame() {
  Frame f;
  // A fixed seed gives the same frame on every run.
  std::uint32_t state = 12345;
  for (auto& pixel : f.memory) {
    state = state * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat in short cycles (the
    // lowest just alternates), and a compressor would find them.
    pixel = static_cast<std::uint8_t>(state >> 24);
  }
  return f;
}

struct Base64Case {
  std::string raw;
  std::string encoded;
};

TEST(Base64, EncodesWithPadding) {
  // The lengths leave 1, 2 and 0 bytes over after whole groups of three. The last case holds a
  // zero byte, so its length is given explicitly.
  for (const Base64Case& c : {Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                              Base64Case{"foo", "Zm9v"}, Base64Case{"foob", "Zm9vYg=="},
                              Base64Case{std::string("\xff\xfe\x00", 3), "//4A"}}) {
    // Starting with text in the string shows that the function appends and does not overwrite.
    std::string out = "x";
    append_base64({reinterpret_cast<const std::uint8_t*>(c.raw.data()), c.raw.size()}, out);
    EXPECT_EQ(out, "x" + c.encoded) << c.raw;
  }
}

PixelLayout layout_of(int left, int top, int columns, int rows) {
  PixelLayout l{};
  l.fits = true;
  l.left = left;
  l.top = top;
  l.columns = columns;
  l.rows = rows;
  return l;
}

// The escapes of one frame, split at each ESC \ .
std::vector<std::string> escapes_of(const std::string& out) {
  std::vector<std::string> escapes;
  std::size_t start = 0;
  for (std::size_t end = out.find("\x1b\\"); end != std::string::npos;
       end = out.find("\x1b\\", start)) {
    escapes.push_back(out.substr(start, end + 2 - start));
    start = end + 2;
  }
  return escapes;
}

TEST(KittyEncoder, SendsAPngInEscapesOfAtMost4096AndDeletesTheImageBefore) {
  KittyEncoder encoder(KittyTransport::png, "");
  encoder.set_layout(layout_of(4, 2, 60, 34));
  const Frame f = noisy_frame();
  std::string first;
  ASSERT_TRUE(encoder.encode(f.view(), first));
  // Cursor positions count from 1 with the row first, so left 4 and top 2 become "3;5".
  EXPECT_TRUE(first.starts_with("\x1b[3;5H\x1b_Ga=T,f=100,q=2,i=1,c=60,r=34,C=1,m=1;"));
  EXPECT_EQ(first.find("a=d"), std::string::npos);  // nothing to delete yet
  std::string payload;
  const std::vector<std::string> escapes = escapes_of(first.substr(first.find("\x1b_G")));
  for (std::size_t i = 0; i < escapes.size(); ++i) {
    const std::string& e = escapes[i];
    // The data lies between the first semicolon and the two bytes of ESC \, hence the 2 taken off
    // below.
    const std::size_t data = e.find(';') + 1;
    EXPECT_LE(e.size() - data - 2, 4096U);
    EXPECT_NE(e.find(i + 1 == escapes.size() ? "m=0;" : "m=1;"), std::string::npos) << i;
    payload += e.substr(data, e.size() - data - 2);
  }
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(machine::encode_indexed_png(f.view(), &png));
  std::string want;
  append_base64(png, want);
  EXPECT_EQ(payload, want);

  std::string second;
  ASSERT_TRUE(encoder.encode(f.view(), second));
  EXPECT_NE(second.find("a=T,f=100,q=2,i=2,"), std::string::npos);
  // The old image goes only after the new one is sent, so the picture is never missing in between.
  EXPECT_TRUE(second.ends_with("\x1b_Ga=d,d=I,q=2,i=1\x1b\\"));
}

TEST(KittyEncoder, HandsAFrameOverInSharedMemoryInUnder100Bytes) {
  // The process number keeps the object names of test runs side by side apart.
  const std::string prefix = "/kestra1-test-" + std::to_string(::getpid()) + "-";
  KittyEncoder encoder(KittyTransport::shared_memory, prefix);
  encoder.set_layout(layout_of(10, 0, 120, 68));
  const Frame f = patterned_frame();
  std::string out;
  ASSERT_TRUE(encoder.encode(f.view(), out));
  EXPECT_LT(out.size(), 100U) << out;
  EXPECT_NE(out.find("a=T,f=24,t=s,s=320,v=200,q=2,i=1,c=120,r=68,C=1;"), std::string::npos);

  const int fd = ::shm_open((prefix + "1").c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame_bytes) * 3);
  ASSERT_EQ(::read(fd, rgb.data(), rgb.size()), static_cast<ssize_t>(rgb.size()));
  ::close(fd);
  // 41 shares no factor with the width of 320, so the samples fall in every column without reading
  // every pixel.
  for (int i = 0; i < frame_bytes; i += 41) {
    const Rgb want = display_colour(f.dac[f.memory[static_cast<std::size_t>(i)]]);
    const std::size_t p = static_cast<std::size_t>(i) * 3;
    ASSERT_EQ((Rgb{rgb[p], rgb[p + 1], rgb[p + 2]}), want) << i;
  }

  // The terminal has not taken object 1: the frame after next must wait.
  std::string second;
  ASSERT_TRUE(encoder.encode(f.view(), second));
  std::string third;
  // Objects 1 and 2 are both outstanding now, so this call must refuse and append nothing.
  EXPECT_FALSE(encoder.encode(f.view(), third));
  EXPECT_TRUE(third.empty());
  // Once it has (the terminal removes what it read), frames go on.
  ::shm_unlink((prefix + "1").c_str());
  EXPECT_TRUE(encoder.encode(f.view(), third));

  encoder.remove_objects();
  struct stat st {};
  // Linux shows shared memory objects as files in /dev/shm, so stat fails once a name is unlinked.
  EXPECT_NE(::stat(("/dev/shm" + prefix + "1").c_str(), &st), 0);
  EXPECT_NE(::stat(("/dev/shm" + prefix + "2").c_str(), &st), 0);
}

}  // namespace
}  // namespace machine::terminal
