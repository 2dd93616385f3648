/*
 * Feeds terminal input bytes to a KeyDecoder and compares the scan codes it appends with expected
 * lists. The table cases decode a whole input and then expire the decoder, which settles whatever
 * is still waiting for more bytes. The separate tests cover what a single call cannot show: a
 * pending Esc, sequences cut between reads, overlong sequences and replies that are no keys. Codes
 * gather in one vector across calls, so the order of decode and expire decides the result.
 */
#include "front_ends/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace front_ends::terminal {
namespace {

using Codes = std::vector<std::uint8_t>;

// The span only borrows the string's bytes. A temporary passed here lives until the end of the
// full expression, long enough for the decode call around it, but a span kept in a variable would
// dangle.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// One row of the table: the bytes a terminal sends and the scan codes they must give. A release is
// the press code with 0x80 added, so 0x1E pressed becomes 0x9E released, and an 0xE0 prefix stays
// as it is.
struct KeyCase {
  // Also becomes the test's name, so two rows must still differ once their punctuation and spaces
  // are replaced by underscores.
  const char* name;
  // Built from a literal up to its first zero byte. Some rows split the literal because a hex
  // escape takes in every hex digit after it: "\xbf" directly followed by a would read as one
  // escape.
  std::string input;
  Codes expected;
};

// Every case is decoded whole and then expired, as when no more bytes come.
const KeyCase key_cases[] = {
    // Plain terminals: text, control bytes and the usual escape sequences.
    {"letter", "a", {0x1E}},
    {"capital letter adds Shift", "A", {0x2A, 0x1E}},
    {"digits", "10", {0x02, 0x0B}},
    {"shifted symbol", "?", {0x2A, 0x35}},
    {"space", " ", {0x39}},
    {"enter as CR", "\r", {0x1C}},
    {"enter as LF", "\n", {0x1C}},
    {"tab", "\t", {0x0F}},
    {"backspace as DEL", "\x7f", {0x0E}},
    {"backspace as BS", "\x08", {0x0E}},
    {"ctrl-c is Ctrl and C", "\x03", {0x1D, 0x2E}},
    {"ctrl-backslash", "\x1c", {0x1D, 0x2B}},
    {"ctrl-z", "\x1a", {0x1D, 0x2C}},
    {"lone escape", "\x1b", {0x01}},
    {"escape twice", "\x1b\x1b", {0x01, 0x01}},
    {"alt and letter", "\x1bx", {0x38, 0x2D}},
    {"cursor up", "\x1b[A", {0xE0, 0x48}},
    {"cursor down", "\x1b[B", {0xE0, 0x50}},
    {"cursor right", "\x1b[C", {0xE0, 0x4D}},
    {"cursor left", "\x1b[D", {0xE0, 0x4B}},
    {"application cursor left", "\x1bOD", {0xE0, 0x4B}},
    {"ctrl-up keeps the key", "\x1b[1;5A", {0xE0, 0x48}},
    {"home", "\x1b[H", {0xE0, 0x47}},
    {"end as tilde", "\x1b[4~", {0xE0, 0x4F}},
    {"insert", "\x1b[2~", {0xE0, 0x52}},
    {"delete", "\x1b[3~", {0xE0, 0x53}},
    {"page up", "\x1b[5~", {0xE0, 0x49}},
    {"page down", "\x1b[6~", {0xE0, 0x51}},
    {"F1 as SS3", "\x1bOP", {0x3B}},
    {"F4 as SS3", "\x1bOS", {0x3E}},
    {"F2 as tilde", "\x1b[12~", {0x3C}},
    {"F5", "\x1b[15~", {0x3F}},
    {"F6", "\x1b[17~", {0x40}},
    {"F10", "\x1b[21~", {0x44}},
    {"F11", "\x1b[23~", {0x57}},
    {"F12", "\x1b[24~", {0x58}},
    {"F1 on the Linux console", "\x1b[[A", {0x3B}},
    {"F5 on the Linux console", "\x1b[[E", {0x3F}},
    {"shift-tab", "\x1b[Z", {0x2A, 0x0F}},
    {"keys after a sequence", "\x1b[Aq", {0xE0, 0x48, 0x10}},
    {"UTF-8 character is no key", "\xc3\xa9z", {0x2C}},
    // A byte that is not UTF-8 is dropped alone; the keys after it stay.
    {"stray lead byte before Esc", "\xe9\x1b", {0x01}},
    {"stray lead byte before a sequence", "\xf5\x1b[A", {0xE0, 0x48}},
    {"lead byte cut short by a letter", "\xe2\x82q", {0x10}},
    {"stray continuation byte",
     "\x80\xbf"
     "a",
     {0x1E}},
    {"byte that is never UTF-8",
     "\xff\xc0\xc1"
     "b",
     {0x30}},
    {"alt and a UTF-8 character", "\x1b\xc3\xa9", {0x38}},
    {"focus report is no key", "\x1b[I", {}},
    {"mouse report is no key", "\x1b[<0;10;5M", {}},
    {"cursor position report is no key", "\x1b[12;40R", {}},
    {"bracketed paste marks are no keys", "\x1b[200~k\x1b[201~", {0x25}},
    // The kitty protocol: press, repeat and release of every key.
    {"kitty escape press", "\x1b[27u", {0x01}},
    {"kitty escape press with event", "\x1b[27;1:1u", {0x01}},
    {"kitty escape repeat", "\x1b[27;1:2u", {0x01}},
    {"kitty escape release", "\x1b[27;1:3u", {0x81}},
    {"kitty escape press and release", "\x1b[27u\x1b[27;1:3u", {0x01, 0x81}},
    {"kitty letter with ctrl", "\x1b[99;5u", {0x2E}},
    {"kitty letter release", "\x1b[97;1:3u", {0x9E}},
    {"kitty enter release", "\x1b[13;1:3u", {0x9C}},
    {"kitty left shift", "\x1b[57441;2u\x1b[57441;1:3u", {0x2A, 0xAA}},
    {"kitty right ctrl", "\x1b[57448;5u", {0xE0, 0x1D}},
    {"kitty up release", "\x1b[1;1:3A", {0xE0, 0xC8}},
    {"kitty delete release", "\x1b[3;1:3~", {0xE0, 0xD3}},
    {"kitty F3", "\x1b[13~", {0x3D}},
    {"kitty keypad 7", "\x1b[57406u", {0x47}},
    {"kitty keypad enter", "\x1b[57414u", {0xE0, 0x1C}},
    {"kitty unknown key", "\x1b[57376u", {}},
    {"kitty print screen", "\x1b[57361u", {0xE0, 0x2A, 0xE0, 0x37}},
    {"kitty print screen release", "\x1b[57361;1:3u", {0xE0, 0xB7, 0xE0, 0xAA}},
    {"kitty alt print screen is SysRq", "\x1b[57361;3u", {0x54}},
    {"kitty pause", "\x1b[57362u", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
    {"kitty ctrl pause is Break", "\x1b[57362;5u", {0xE0, 0x46, 0xE0, 0xC6}},
    {"kitty pause release sends nothing", "\x1b[57362;1:3u", {}},
    // Replies to the start-up queries are no keys.
    {"kitty flags reply", "\x1b[?0u", {}},
    {"device attributes reply", "\x1b[?62;22c", {}},
};

// googletest finds this by argument-dependent lookup and prints the row's name for a parameter
// instead of its raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyDecoderCase : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderCase, GivesTheScanCodes) {
  const KeyCase& c = GetParam();
  KeyDecoder decoder;
  Codes codes;
  decoder.decode(bytes_of(c.input), codes);
  // Without this a lone Esc would still be waiting, since it could be the start of a sequence.
  decoder.expire(codes);
  EXPECT_EQ(codes, c.expected);
  EXPECT_FALSE(decoder.has_pending());
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderCase, testing::ValuesIn(key_cases),
                         [](const testing::TestParamInfo<KeyCase>& named) {
                           std::string name = named.param.name;
                           for (char& ch : name) {
                             // googletest takes only letters, digits and underscores here, so
                             // "ctrl-z" becomes "ctrl_z". The cast matters because isalnum is
                             // undefined for negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(KeyDecoder, KeepsALoneEscapeUntilItExpires) {
  KeyDecoder decoder;
  Codes codes;
  decoder.decode(bytes_of("\x1b"), codes);
  EXPECT_TRUE(codes.empty());
  EXPECT_TRUE(decoder.has_pending());
  decoder.expire(codes);
  EXPECT_EQ(codes, (Codes{0x01}));
}

TEST(KeyDecoder, JoinsASequenceSplitAcrossReads) {
  // Each split point of a sequence, the lone Esc included, must still give
  // the one key and never an Esc.
  const std::string sequence = "\x1b[1;1:3A";
  // Runs from 1 to size - 1 so that neither read is empty; the eight bytes here give seven splits.
  for (std::size_t split = 1; split < sequence.size(); ++split) {
    KeyDecoder decoder;
    Codes codes;
    decoder.decode(bytes_of(sequence.substr(0, split)), codes);
    EXPECT_TRUE(codes.empty()) << "split at " << split;
    decoder.decode(bytes_of(sequence.substr(split)), codes);
    // 0xC8 is cursor up, 0x48, with the release bit 0x80, from the event type 3 after the colon.
    EXPECT_EQ(codes, (Codes{0xE0, 0xC8})) << "split at " << split;
    EXPECT_FALSE(decoder.has_pending());
  }
}

// The keys do not depend on where the reads cut the bytes.
TEST(KeyDecoder, GivesTheSameKeysForEverySplitInTwoReads) {
  const std::string inputs[] = {
      "\x1b\xc3\xa9",                         // Alt and a character of two bytes
      "\x1b\xe2\x82\xac",                     // ... and of three
      "\xe9\x1b[A\xf5\x1b",                   // stray bytes around keys
      "a\x1b[27;1:3u\x1bOPz",                 // keys, a kitty release, SS3
      "\x1b[[B\x1b\x1b[?62c",                 // the Linux console's F2, Esc, a reply
      "\x1b[" + std::string(70, '1') + "~q",  // a sequence too long to be a key
  };
  for (const std::string& input : inputs) {
    KeyDecoder whole;
    Codes expected;
    whole.decode(bytes_of(input), expected);
    // Some inputs end in an Esc, which gives its key only here. Both the whole and the split
    // decoding must therefore expire at the end.
    whole.expire(expected);
    for (std::size_t split = 1; split < input.size(); ++split) {
      KeyDecoder decoder;
      Codes codes;
      decoder.decode(bytes_of(input.substr(0, split)), codes);
      // No expire comes between the two reads: it would turn an Esc at the cut into a key of its
      // own.
      decoder.decode(bytes_of(input.substr(split)), codes);
      decoder.expire(codes);
      EXPECT_EQ(codes, expected) << testing::PrintToString(input) << " split at " << split;
    }
  }
}

TEST(KeyDecoder, GivesOneAltForEscAndACharacterArrivingAByteAtATime) {
  KeyDecoder decoder;
  Codes codes;
  for (const char* piece : {"\x1b", "\xe2", "\x82", "\xac"}) {
    decoder.decode(bytes_of(piece), codes);
  }
  // The Esc gives Alt once and the three-byte character adds no key. Nothing was expired, so the
  // last byte alone must complete it.
  EXPECT_EQ(codes, (Codes{0x38}));
  EXPECT_FALSE(decoder.has_pending());
}

TEST(KeyDecoder, TakesAnExpiredEscapeAsTheKeyAndWhatFollowsAsTyped) {
  KeyDecoder decoder;
  Codes codes;
  decoder.decode(bytes_of("\x1b"), codes);
  decoder.expire(codes);
  decoder.decode(bytes_of("[A"), codes);
  // Esc is already settled, so the rest is typed text: 0x1A for the bracket, then Shift and A as
  // 0x2A, 0x1E.
  EXPECT_EQ(codes, (Codes{0x01, 0x1A, 0x2A, 0x1E}));
}

TEST(KeyDecoder, DropsAnOverlongSequence) {
  KeyDecoder decoder;
  Codes codes;
  decoder.decode(bytes_of("\x1b[" + std::string(200, '1')), codes);
  // A decoder still collecting the sequence would take q as its final byte and lose the key.
  decoder.decode(bytes_of("q"), codes);
  EXPECT_FALSE(codes.empty());
  // Only the last code is checked, which leaves open what the dropped sequence itself gives.
  EXPECT_EQ(codes.back(), 0x10);
}

TEST(KeyDecoder, TakesRepliesWithAPrivateMarkerAsNoKeys) {
  KeyDecoder decoder;
  Codes codes;
  decoder.decode(bytes_of("a\x1b[?62;22c"), codes);
  decoder.decode(bytes_of("\x1b[?11u"), codes);
  // Only the a typed before the replies remains.
  EXPECT_EQ(codes, (Codes{0x1E}));
}

}  // namespace
}  // namespace front_ends::terminal
