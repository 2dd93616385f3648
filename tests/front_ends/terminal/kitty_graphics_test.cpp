#include "front_ends/terminal/kitty_graphics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "front_ends/terminal/colour_codes.h"
#include "front_ends/terminal/terminal_picture.h"
#include "front_ends/terminal/terminal_queries.h"
#include "front_ends/terminal/terminal_restore.h"
#include "kitty_objects.h"
#include "machine/display.h"
#include "picture/indexed_png.h"
#include "test_frame.h"

namespace front_ends::terminal {
namespace {

using testing_support::Frame;

Frame patterned_frame() {
  return testing_support::patterned_frame(0);
}

// A frame that no compressor can shrink much: a PNG of several escapes.
Frame noisy_frame() {
  Frame f;
  std::uint32_t state = 12345;
  for (auto& pixel : f.memory) {
    state = state * 1103515245 + 12345;
    pixel = static_cast<std::uint8_t>(state >> 24);
  }
  return f;
}

struct Base64Case {
  std::string raw;
  std::string encoded;
};

TEST(Base64, EncodesWithPadding) {
  for (const Base64Case& c : {Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                              Base64Case{"foo", "Zm9v"}, Base64Case{"foob", "Zm9vYg=="},
                              Base64Case{std::string("\xff\xfe\x00", 3), "//4A"}}) {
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
  EXPECT_TRUE(first.starts_with("\x1b[3;5H\x1b_Ga=T,f=100,q=2,i=1,c=60,r=34,C=1,m=1;"));
  EXPECT_EQ(first.find("a=d"), std::string::npos);  // nothing to delete yet
  std::string payload;
  const std::vector<std::string> escapes = escapes_of(first.substr(first.find("\x1b_G")));
  for (std::size_t i = 0; i < escapes.size(); ++i) {
    const std::string& e = escapes[i];
    const std::size_t data = e.find(';') + 1;
    EXPECT_LE(e.size() - data - 2, 4096U);
    EXPECT_NE(e.find(i + 1 == escapes.size() ? "m=0;" : "m=1;"), std::string::npos) << i;
    payload += e.substr(data, e.size() - data - 2);
  }
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(picture::encode_indexed_png(f.view(), &png));
  std::string want;
  append_base64(png, want);
  EXPECT_EQ(payload, want);

  std::string second_output;
  ASSERT_TRUE(encoder.encode(f.view(), second_output));
  EXPECT_NE(second_output.find("a=T,f=100,q=2,i=2,"), std::string::npos);
  EXPECT_TRUE(second_output.ends_with("\x1b_Ga=d,d=I,q=2,i=1\x1b\\"));
}

// The shared-memory object's name a frame's escape hands over.
std::string object_named_in(const std::string& out) {
  const std::vector<std::string> names = testing_support::shared_memory_names_in(out);
  return names.empty() ? std::string() : names.front();
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A folder of the test's own standing in for /dev/shm, and the terminal
// and other users that use it.
class SharedMemoryFolder : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kestra1-shm-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Another user's file at that name.
  void make_foreign(const std::string& name) const {
    const int fd = ::open((folder_ + name).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, "theirs", 6), 6);
    ::close(fd);
  }
  std::string folder_;
};

TEST_F(SharedMemoryFolder, HandsAFrameOverInUnder120BytesUnderANameNoOneCanForesee) {
  KittyEncoder encoder(KittyTransport::shared_memory, folder_);
  encoder.set_layout(layout_of(10, 0, 120, 68));
  const Frame f = patterned_frame();
  std::string out;
  ASSERT_TRUE(encoder.encode(f.view(), out));
  EXPECT_LT(out.size(), 100U) << out;
  EXPECT_NE(out.find("a=T,f=24,t=s,s=320,v=200,q=2,i=1,c=120,r=68,C=1;"), std::string::npos);
  const std::string first = object_named_in(out);
  const std::string own = "/kestra1-";
  ASSERT_TRUE(first.starts_with(own)) << first;
  EXPECT_EQ(first.size(), own.size() + 16);
  EXPECT_EQ(first.find_first_not_of("0123456789abcdef", own.size()), std::string::npos);
  EXPECT_EQ(encoder.object_files(), std::vector<std::string>{folder_ + first});

  const int fd = ::open((folder_ + first).c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(machine::frame_bytes) * 3);
  ASSERT_EQ(::read(fd, rgb.data(), rgb.size()), static_cast<ssize_t>(rgb.size()));
  ::close(fd);
  for (int i = 0; i < machine::frame_bytes; i += 41) {
    const Rgb want = display_colour(f.dac[f.memory[static_cast<std::size_t>(i)]]);
    const std::size_t p = static_cast<std::size_t>(i) * 3;
    ASSERT_EQ((Rgb{rgb[p], rgb[p + 1], rgb[p + 2]}), want) << i;
  }

  // The terminal has not taken the first object: the frame after next must wait.
  std::string second_output;
  ASSERT_TRUE(encoder.encode(f.view(), second_output));
  EXPECT_LT(second_output.size(), 120U) << second_output;
  EXPECT_NE(object_named_in(second_output), first);
  std::string third;
  EXPECT_FALSE(encoder.encode(f.view(), third));
  EXPECT_TRUE(third.empty());
  // Once it has (the terminal removes what it read), frames go on, each
  // under a new name.
  ::unlink((folder_ + first).c_str());
  EXPECT_TRUE(encoder.encode(f.view(), third));
  const std::string later = object_named_in(third);
  EXPECT_NE(later, first);
  EXPECT_TRUE(exists(folder_ + later));

  encoder.remove_objects();
  EXPECT_FALSE(exists(folder_ + later));
  EXPECT_FALSE(exists(folder_ + object_named_in(second_output)));
  EXPECT_TRUE(encoder.object_files().empty());
}

// Objects at the names an encoder once used, made beforehand by someone
// else, or a link laid there: the frames go on, and none of it is touched.
TEST_F(SharedMemoryFolder, LeavesObjectsAtForeseeableNamesAloneAndDrawsOn) {
  const std::string old_name = "/kestra1-" + std::to_string(::getpid()) + "-";
  make_foreign(old_name + "1");
  make_foreign(old_name + "2");
  ASSERT_EQ(::symlink("/tmp/nowhere", (folder_ + old_name + "query").c_str()), 0);
  {
    KittyEncoder encoder(KittyTransport::shared_memory, folder_);
    encoder.set_layout(layout_of(0, 0, 40, 20));
    for (int frame = 0; frame < 6; ++frame) {
      std::string out;
      ASSERT_TRUE(encoder.encode(patterned_frame().view(), out)) << frame;
      EXPECT_NE(out.find("t=s,"), std::string::npos);
      ::unlink((folder_ + object_named_in(out)).c_str());  // the terminal reads it
    }
  }
  EXPECT_TRUE(exists(folder_ + old_name + "1"));
  EXPECT_TRUE(exists(folder_ + old_name + "2"));
  EXPECT_TRUE(exists(folder_ + old_name + "query"));
}

// The terminal took a frame's object, and someone who saw its name made one
// of their own there: it is theirs, left alone, and the frames go on.
TEST_F(SharedMemoryFolder, LeavesAnObjectMadeUnderAUsedNameAlone) {
  std::string taken;
  {
    KittyEncoder encoder(KittyTransport::shared_memory, folder_);
    encoder.set_layout(layout_of(0, 0, 40, 20));
    std::string out;
    ASSERT_TRUE(encoder.encode(patterned_frame().view(), out));
    taken = object_named_in(out);
    ::unlink((folder_ + taken).c_str());
    make_foreign(taken);
    EXPECT_TRUE(encoder.object_files().empty());
    for (int frame = 0; frame < 4; ++frame) {
      out.clear();
      ASSERT_TRUE(encoder.encode(patterned_frame().view(), out)) << frame;
      EXPECT_NE(object_named_in(out), taken);
      ::unlink((folder_ + object_named_in(out)).c_str());
    }
    encoder.remove_objects();
  }
  ASSERT_TRUE(exists(folder_ + taken));
}

// What a signal handler removes at the end: the files handed over, but not
// one that is by then another file under the same name.
TEST_F(SharedMemoryFolder, TheEndRemovesOnlyTheFilesItWasHanded) {
  int controller = -1;
  int tty = -1;
  ASSERT_EQ(::openpty(&controller, &tty, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(TerminalRestore::take(tty));
  make_foreign("/ours");
  make_foreign("/replaced");
  TerminalRestore::set_leftover_files(
      {folder_ + "/ours", folder_ + "/replaced", folder_ + "/none"});
  // Held open, as the program holds its objects, so the new file cannot
  // be given the old one's inode.
  const int held = ::open((folder_ + "/replaced").c_str(), O_RDONLY);
  ::unlink((folder_ + "/replaced").c_str());
  make_foreign("/replaced");
  TerminalRestore::give_back_now();
  ::close(held);
  TerminalRestore::finish();
  ::close(tty);
  ::close(controller);
  EXPECT_FALSE(exists(folder_ + "/ours"));
  EXPECT_TRUE(exists(folder_ + "/replaced"));
}

// The object the start's shared-memory question offered stays among the
// files every end removes, with the frames' objects, however often the
// frames hand theirs over, until it is let go.
TEST_F(SharedMemoryFolder, ThePictureKeepsTheQuestionsObjectAmongItsLeftovers) {
  int controller = -1;
  int tty = -1;
  ASSERT_EQ(::openpty(&controller, &tty, nullptr, nullptr, nullptr), 0);
  ASSERT_TRUE(TerminalRestore::take(tty));
  constexpr std::uint8_t one_pixel[3] = {0, 0, 0};
  auto question = std::make_unique<SharedMemoryObject>();
  ASSERT_TRUE(question->create(folder_, one_pixel));
  const std::string question_file = question->file();
  TerminalPicture picture(PictureMode::kitty_shared_memory, TerminalReport{});
  picture.set_terminal_size(80, 24, CellSize{8, 16});
  picture.hold_question_object(std::move(question));
  EXPECT_TRUE(picture.holds_question_object());
  std::string out;
  ASSERT_TRUE(picture.encode(patterned_frame().view(), out));
  const std::string frame_file = shared_memory_folder + object_named_in(out);
  EXPECT_EQ(picture.leftover_files(), (std::vector<std::string>{frame_file, question_file}));
  TerminalRestore::give_back_now();
  EXPECT_FALSE(exists(question_file));
  EXPECT_FALSE(exists(frame_file));
  TerminalRestore::finish();
  ::close(tty);
  ::close(controller);

  // Let go once the terminal has answered: removed, and no longer a leftover.
  auto answered = std::make_unique<SharedMemoryObject>();
  ASSERT_TRUE(answered->create(folder_, one_pixel));
  const std::string answered_file = answered->file();
  picture.hold_question_object(std::move(answered));
  picture.hold_question_object(nullptr);
  EXPECT_FALSE(picture.holds_question_object());
  EXPECT_FALSE(exists(answered_file));
  picture.remove_leftovers();
  EXPECT_TRUE(picture.leftover_files().empty());
}

// Where no object can be made at all, the frames go as PNG.
TEST_F(SharedMemoryFolder, FallsBackToPngWhereNoObjectCanBeMade) {
  KittyEncoder encoder(KittyTransport::shared_memory, folder_ + "/gone");
  encoder.set_layout(layout_of(0, 0, 40, 20));
  std::string out;
  ASSERT_TRUE(encoder.encode(patterned_frame().view(), out));
  EXPECT_NE(out.find("a=T,f=100,"), std::string::npos);
  EXPECT_EQ(out.find("t=s"), std::string::npos);
  EXPECT_EQ(encoder.transport(), KittyTransport::png);
  out.clear();
  ASSERT_TRUE(encoder.encode(patterned_frame().view(), out));
  EXPECT_NE(out.find("a=T,f=100,"), std::string::npos);
}

}  // namespace
}  // namespace front_ends::terminal
