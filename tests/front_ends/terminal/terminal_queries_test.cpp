/*
 * Feeds recorded and made-up terminal answers, mixed with typed keys, through ReplyFilter and
 * checks the two things that come out: the keys left over and the TerminalReport gathered from the
 * replies. Input goes to filter() in pieces, and bytes that may still turn into a reply are held
 * between calls until later bytes settle them or expire() gives them up as keys. A filter keeps
 * its held bytes and its report from call to call, so each run here starts with a new one. The
 * later tests check the questions that bring such answers, how a report shows sixel and tmux, and
 * the reading of tmux's feature list.
 */
#include "front_ends/terminal/terminal_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "front_ends/terminal/tmux_features.h"

namespace front_ends::terminal {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return {text.begin(), text.end()};
}

// What real terminals answered the start-up questions, as recorded.
const std::string kitty_answer =
    "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;OK\x1b\\\x1bP>|kitty(0.26.5)\x1b\\\x1b[6;17;8t"
    "\x1b[4;391;640t\x1b[?0u\x1b[?1070;0$y\x1b[?2026;2$y\x1b]4;1;rgb:cccc/0404/0303\x1b\\"
    "\x1b[?62;c";
// The reply ending in 256S becomes sixel_registers, and the 1 in ?1070;1$y becomes
// private_colour_registers. No size or kitty reply is here, so vt340_report() leaves those fields
// at their defaults.
const std::string vt340_xterm_answer =
    "\x1bP>|XTerm(379)\x1b\\\x1b[?1;0;256S\x1b[?1070;1$y\x1b]4;1;rgb:cdcd/0000/0000\x1b\\"
    "\x1b[?63;1;2;4;6;9;15;16;22;28c";
// The two graphics questions are judged apart: OK for i=31 sets kitty_graphics, while the ENOENT
// for i=32 leaves kitty_shared_memory false.
const std::string remote_kitty_answer =
    "\x1b_Gi=31;OK\x1b\\\x1b_Gi=32;ENOENT:Failed to open shared memory\x1b\\\x1b[?62;c";

struct AnswerCase {
  const char* name;
  std::string answer;
  TerminalReport expected;
};

TerminalReport kitty_report() {
  TerminalReport r;
  r.kitty_graphics = true;
  r.kitty_shared_memory = true;
  r.kitty_keyboard = true;
  r.version = "kitty(0.26.5)";
  // The size replies give height before width: 6;17;8t is a cell 8 wide and 17 high, and
  // 4;391;640t is a window 640 wide and 391 high.
  r.cell_width_px = 8;
  r.cell_height_px = 17;
  r.window_width_px = 640;
  r.window_height_px = 391;
  r.synchronized_output = true;
  r.device_attributes_seen = true;
  // The answer ends in ?62;c, and the empty parameter after the semicolon counts as 0 instead of
  // being dropped.
  r.device_attributes = {62, 0};
  r.device_attributes_replies = 1;
  r.palette[1] = TerminalColour{true, 0xcccc, 0x0404, 0x0303};
  r.palette_entries_reported = 1;
  return r;
}

TerminalReport vt340_report() {
  TerminalReport r;
  r.version = "XTerm(379)";
  r.sixel_registers = 256;
  r.private_colour_registers = 1;
  r.device_attributes_seen = true;
  r.device_attributes = {63, 1, 2, 4, 6, 9, 15, 16, 22, 28};
  r.device_attributes_replies = 1;
  r.palette[1] = TerminalColour{true, 0xcdcd, 0x0000, 0x0000};
  r.palette_entries_reported = 1;
  return r;
}

TerminalReport remote_kitty_report() {
  TerminalReport r;
  r.kitty_graphics = true;
  r.device_attributes_seen = true;
  r.device_attributes = {62, 0};
  r.device_attributes_replies = 1;
  return r;
}

// Compares field by field with EXPECT, so one run shows all the fields that differ. A field added
// to TerminalReport goes unchecked until it gets a line here.
void expect_same(const TerminalReport& got, const TerminalReport& want) {
  EXPECT_EQ(got.kitty_graphics, want.kitty_graphics);
  EXPECT_EQ(got.kitty_shared_memory, want.kitty_shared_memory);
  EXPECT_EQ(got.kitty_keyboard, want.kitty_keyboard);
  EXPECT_EQ(got.version, want.version);
  EXPECT_EQ(got.sixel_registers, want.sixel_registers);
  EXPECT_EQ(got.cell_width_px, want.cell_width_px);
  EXPECT_EQ(got.cell_height_px, want.cell_height_px);
  EXPECT_EQ(got.window_width_px, want.window_width_px);
  EXPECT_EQ(got.window_height_px, want.window_height_px);
  EXPECT_EQ(got.private_colour_registers, want.private_colour_registers);
  EXPECT_EQ(got.synchronized_output, want.synchronized_output);
  EXPECT_EQ(got.device_attributes_seen, want.device_attributes_seen);
  EXPECT_EQ(got.device_attributes, want.device_attributes);
  EXPECT_EQ(got.device_attributes_replies, want.device_attributes_replies);
  EXPECT_EQ(got.palette, want.palette);
  EXPECT_EQ(got.palette_entries_reported, want.palette_entries_reported);
}

class ReplyFilterCase : public testing::TestWithParam<AnswerCase> {};

// Keys typed before and after the answer reach the keys untouched, and
// nothing of the answer does, wherever the answer is split.
TEST_P(ReplyFilterCase, TakesTheAnswerOutWhereverItIsSplit) {
  const AnswerCase& c = GetParam();
  // The typed keys hold ESC sequences too, ESC [ A here and ESC [ 1;5D after the answer, so a
  // filter that took whatever starts with ESC [ for a reply would fail.
  const std::string typed_before = "a\x1b[A";
  const std::string typed_after =
      "\x1b[1;5D"
      "b";
  std::string typed = typed_before;
  typed.append(typed_after);
  std::string all = typed_before;
  all.append(c.answer).append(typed_after);
  const std::vector<std::uint8_t> input = bytes_of(all);
  // Both ends are included: at split 0 the first call gets no bytes, and at input.size() the
  // second gets none, so an empty read must change nothing.
  for (std::size_t split = 0; split <= input.size(); ++split) {
    ReplyFilter filter;
    std::vector<std::uint8_t> keys;
    filter.filter({input.data(), split}, keys);
    filter.filter({input.data() + split, input.size() - split}, keys);
    ASSERT_EQ(std::string(keys.begin(), keys.end()), typed) << c.name << ", split at " << split;
    // expire() is not called: the input ends in a plain b, which leaves nothing undecided.
    ASSERT_FALSE(filter.has_pending());
    expect_same(filter.report(), c.expected);
  }
  // One byte a call puts a boundary at all the places at once, so state must survive many calls,
  // not just two.
  ReplyFilter byte_by_byte;
  std::vector<std::uint8_t> keys;
  for (const std::uint8_t b : input) {
    byte_by_byte.filter({&b, 1}, keys);
  }
  EXPECT_EQ(std::string(keys.begin(), keys.end()), typed);
  expect_same(byte_by_byte.report(), c.expected);
}

// The silent case has no answer at all: the typed keys must still come through, and the report
// must stay as constructed.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ReplyFilterCase,
    testing::Values(AnswerCase{"kitty", kitty_answer, kitty_report()},
                    AnswerCase{"vt340_xterm", vt340_xterm_answer, vt340_report()},
                    AnswerCase{"remote_kitty", remote_kitty_answer, remote_kitty_report()},
                    AnswerCase{"silent", "", TerminalReport{}}),
    [](const testing::TestParamInfo<AnswerCase>& named) { return std::string(named.param.name); });

// A lone ESC may be the key or the first byte of a reply, so filter() holds it and the caller
// decides when to stop waiting by calling expire().
TEST(ReplyFilter, GivesAKeptEscapeBackAsAKeyWhenNothingFollows) {
  ReplyFilter filter;
  std::vector<std::uint8_t> keys;
  const std::vector<std::uint8_t> escape = {0x1b};
  filter.filter(escape, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(filter.has_pending());
  filter.expire(keys);
  EXPECT_EQ(keys, escape);
  EXPECT_FALSE(filter.has_pending());
}

TEST(ReplyFilter, ReadsEveryPaletteEntryOfOneReplyOrOfMany) {
  std::string joined = "\x1b]4";
  std::string separate;
  for (int i = 0; i < 256; ++i) {
    const std::string index = std::to_string(i);
    joined.append(";").append(index).append(";rgb:0000/1111/ffff");
    // Here each entry is its own reply ended by BEL, while the joined form is one reply ended by
    // ST, so both terminators are covered.
    separate.append("\x1b]4;").append(index).append(";rgb:0000/1111/ffff\x07");
  }
  joined += "\x1b\\";
  for (const std::string& answer : {joined, separate}) {
    ReplyFilter filter;
    std::vector<std::uint8_t> keys;
    // In the pieces a pseudo-terminal delivers.
    const std::vector<std::uint8_t> bytes = bytes_of(answer);
    // The joined reply is 5783 bytes and takes six reads, so it has to be held across calls. A
    // max_reply below that length would turn it into keys and fail the test.
    for (std::size_t at = 0; at < bytes.size(); at += 1024) {
      filter.filter({bytes.data() + at, std::min<std::size_t>(1024, bytes.size() - at)}, keys);
    }
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(filter.report().whole_palette_reported());
    EXPECT_EQ(filter.report().palette[255], (TerminalColour{true, 0x0000, 0x1111, 0xffff}));
  }
}

TEST(ReplyFilter, DropsAnUnendedReplyPastTheLimitInsteadOfHoldingTheKeysForever) {
  ReplyFilter filter;
  std::vector<std::uint8_t> keys;
  std::string garbage = "\x1b_G";
  // With the three bytes of the introducer this is max_reply + 3 bytes with no terminator. Going
  // past the limit alone must release them all, since expire() is not called.
  garbage.append(ReplyFilter::max_reply, 'x');
  filter.filter(bytes_of(garbage), keys);
  EXPECT_FALSE(filter.has_pending());
  EXPECT_EQ(keys.size(), garbage.size());
}

// Runs the input through a new filter, piece bytes at a time, and returns the keys, including what
// expire() releases at the end. The piece must not be 0, or the loop would not advance.
std::string filtered(const std::string& input, std::size_t piece) {
  ReplyFilter filter;
  std::vector<std::uint8_t> keys;
  const std::vector<std::uint8_t> bytes = bytes_of(input);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    filter.filter({bytes.data() + at, std::min(piece, bytes.size() - at)}, keys);
  }
  filter.expire(keys);
  return {keys.begin(), keys.end()};
}

// Whether bytes are a reply depends on where they are, not on how they
// arrive: a string whose end comes past the longest reply is keys in one
// read as in many.
TEST(ReplyFilter, DecidesByPlaceNotByHowTheBytesArrive) {
  const std::string long_string = "\x1b_G" + std::string(ReplyFilter::max_reply, 'x') + "\x1b\\";
  // Introducer 3, body max_reply - 5 and terminator 2 make exactly max_reply bytes, the longest
  // that is still a reply. The string above is five bytes over.
  const std::string just_fits = "\x1b_G" + std::string(ReplyFilter::max_reply - 5, 'x') + "\x1b\\";
  const std::string long_csi = "\x1b[?" + std::string(ReplyFilter::max_reply, '1') + "c";
  for (const std::string& input : {long_string, just_fits, long_csi}) {
    // The 2 counts the a and the b, so the whole input arrives in one read and serves as the
    // reference for the smaller pieces.
    const std::string whole = filtered("a" + input + "b", input.size() + 2);
    EXPECT_EQ(filtered("a" + input + "b", 1), whole);
    EXPECT_EQ(filtered("a" + input + "b", 512), whole);
    EXPECT_EQ(whole.front(), 'a');
    EXPECT_EQ(whole.back(), 'b');
  }
  EXPECT_EQ(filtered(just_fits, 7), "");
  // Past the limit the string comes back complete, introducer and terminator included, with no
  // part of it taken out.
  EXPECT_EQ(filtered(long_string, 7), long_string);
}

// A flood of string starts with no end, as a hostile terminal sends: every
// byte is a key, at most one longest reply is kept back at a time, and the
// work stays linear (a search from each ESC again would take hours here).
TEST(ReplyFilter, PassesAFloodOfUnendedStringsThroughAsKeys) {
  std::string flood;
  // 1 << 19 starts of two bytes make 1,048,576 bytes, read below in 2048 pieces of 512.
  for (int i = 0; i < 1 << 19; ++i) {
    flood += "\x1b_";
  }
  ReplyFilter filter;
  std::vector<std::uint8_t> keys;
  const std::vector<std::uint8_t> bytes = bytes_of(flood);
  for (std::size_t at = 0; at < bytes.size(); at += 512) {
    filter.filter({bytes.data() + at, std::min<std::size_t>(512, bytes.size() - at)}, keys);
    const std::size_t consumed = std::min<std::size_t>(at + 512, bytes.size());
    // The difference is what the filter holds back now. It is unsigned, so more keys than bytes
    // read would wrap to a huge number and fail as well.
    ASSERT_LE(consumed - keys.size(), ReplyFilter::max_reply);
  }
  filter.expire(keys);
  EXPECT_EQ(keys, bytes);
}

TEST(TerminalReport, FindsSixelInTheAttributesButNotInTheClass) {
  TerminalReport r;
  r.device_attributes_seen = true;
  // The first number is the terminal's class and the rest are attributes, among which 4 stands for
  // sixel. There is no 4 here, and below it counts only after the class.
  r.device_attributes = {62, 1, 22};
  EXPECT_FALSE(r.has_sixel());
  r.device_attributes = {4, 1};  // class 4 is no attribute
  EXPECT_FALSE(r.has_sixel());
  r.device_attributes = {63, 1, 4};
  EXPECT_TRUE(r.has_sixel());
}

TEST(StartUpQueries, AsksEverythingInTextsEachWithTheDeviceAttributesLast) {
  const std::string text = start_up_queries();
  // The last text is the tail of the palette question: the list of indexes runs up to 255 and is
  // closed by one ST.
  for (const char* question : {"\x1b[>0q", "\x1b[16t", "\x1b[14t", "\x1b[?u", "\x1b[?1070$p",
                               "\x1b[?2026$p", ";255;?\x1b\\"}) {
    EXPECT_NE(text.find(question), std::string::npos) << question;
  }
  EXPECT_TRUE(text.ends_with("\x1b[c"));
  EXPECT_EQ(text.find("\x1b_"), std::string::npos) << "tmux would keep it as the pane's title";
  // The sixel registers are asked only once the device attributes offer
  // sixel: a terminal that does not know the question logs it as an error.
  EXPECT_EQ(text.find("\x1b[?1;1;0S"), std::string::npos);
  EXPECT_EQ(sixel_register_query(), "\x1b[?1;1;0S\x1b[c");
  // The kitty questions in the first write, before its one device
  // attributes question, so a single answer still says all have come.
  const std::string with_kitty = start_up_queries(kitty_graphics_questions("/kestra1-7-q"));
  const std::size_t kitty_at = with_kitty.find("\x1b_Gi=31,");
  ASSERT_NE(kitty_at, std::string::npos);
  // find() gives the first match, so finding it three bytes from the end, its own length, proves
  // that the question is asked once and comes last.
  EXPECT_EQ(with_kitty.find("\x1b[c"), with_kitty.size() - 3);
  EXPECT_LT(kitty_at, with_kitty.size() - 3);
  const std::string kitty = kitty_graphics_queries("/kestra1-7-q");
  for (const char* question :
       {"\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\", "\x1b_Gi=32,s=1,v=1,a=q,t=s,f=24;"}) {
    EXPECT_NE(kitty.find(question), std::string::npos) << question;
  }
  EXPECT_TRUE(kitty.ends_with("\x1b[c"));
  // The object's name, in base64.
  EXPECT_NE(kitty.find("f=24;L2tlc3RyYTEtNy1x\x1b\\"), std::string::npos);
  // Without an object name there is nothing to ask about shared memory, so the i=32 question is
  // left out.
  EXPECT_EQ(kitty_graphics_queries("").find("i=32"), std::string::npos);
}

TEST(TmuxFeatures, FindRgbAmongTheFeaturesTmuxLists) {
  struct Case {
    const char* features;
    bool rgb;
  };
  // RGB must be a whole item of the comma-separated list: it counts before a newline, but RGBX
  // does not match, and neither does tmux's error text.
  const Case cases[] = {
      {"256,bpaste,ccolour,clipboard,cstyle,focus,mouse,overline,RGB,strikethrough,title\n", true},
      {"RGB\n", true},
      {"256,title\n", false},
      {"256,RGBX,title\n", false},
      {"", false},
      {"no server running on /tmp/tmux-0/default\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(features_have_rgb(c.features), c.rgb) << c.features;
  }
  EXPECT_TRUE(inside_tmux("/tmp/tmux-0/default,1234,0"));
  EXPECT_FALSE(inside_tmux(""));
  // getenv gives a null pointer for a variable that is not set, which must read as outside tmux,
  // just as an empty value does.
  EXPECT_FALSE(inside_tmux(nullptr));
}

TEST(TerminalReport, KnowsTmuxByItsVersion) {
  TerminalReport r;
  EXPECT_FALSE(r.is_tmux());
  r.version = "tmux 3.3a";
  EXPECT_TRUE(r.is_tmux());
  r.version = "XTerm(379)";
  EXPECT_FALSE(r.is_tmux());
}

}  // namespace
}  // namespace front_ends::terminal
