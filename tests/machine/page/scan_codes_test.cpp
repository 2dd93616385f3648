/*
 * Compares the set-1 bytes that a browser key name gives on press and on release with a table,
 * then checks that names without a key give none. Both tests go through one helper that turns the
 * fixed buffer and its count into a vector.
 */
#include "machine/page/scan_codes.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace machine::page {
namespace {

// Only the first count bytes of the buffer belong to the key, and they are copied out while the
// buffer still exists.
std::vector<int> bytes_of(std::string_view code, bool key_down) {
  const ScanCodeBytes sent = scan_code_bytes(code, key_down);
  return {sent.bytes, sent.bytes + sent.count};
}

struct KeyCase {
  std::string_view code;
  std::vector<int> make;
  std::vector<int> breaks;
};

TEST(ScanCodes, KeysSendTheirSetOneCodes) {
  const KeyCase cases[] = {
      {"Escape", {0x01}, {0x81}},
      {"Digit1", {0x02}, {0x82}},
      {"Digit0", {0x0B}, {0x8B}},
      {"Backspace", {0x0E}, {0x8E}},
      {"KeyQ", {0x10}, {0x90}},
      {"Enter", {0x1C}, {0x9C}},
      {"ControlLeft", {0x1D}, {0x9D}},
      {"KeyA", {0x1E}, {0x9E}},
      {"Backquote", {0x29}, {0xA9}},
      {"ShiftLeft", {0x2A}, {0xAA}},
      {"KeyM", {0x32}, {0xB2}},
      {"ShiftRight", {0x36}, {0xB6}},
      {"NumpadMultiply", {0x37}, {0xB7}},
      {"Space", {0x39}, {0xB9}},
      {"F1", {0x3B}, {0xBB}},
      {"F10", {0x44}, {0xC4}},
      {"Numpad7", {0x47}, {0xC7}},
      {"NumpadDecimal", {0x53}, {0xD3}},
      {"IntlBackslash", {0x56}, {0xD6}},
      {"F12", {0x58}, {0xD8}},
      {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"ControlRight", {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"AltRight", {0xE0, 0x38}, {0xE0, 0xB8}},
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"ArrowLeft", {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"Delete", {0xE0, 0x53}, {0xE0, 0xD3}},
      {"MetaLeft", {0xE0, 0x5B}, {0xE0, 0xDB}},
      {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  // A plain key's break is its make plus 0x80, as 0x1E and 0x9E for A. Pause is the exception with
  // an empty break, because its release codes already follow in the make.
  for (const KeyCase& key : cases) {
    SCOPED_TRACE(key.code);
    EXPECT_EQ(bytes_of(key.code, true), key.make);
    EXPECT_EQ(bytes_of(key.code, false), key.breaks);
  }
}

// Names must match whole and in case: neither a longer name nor a lower-case one may pass for
// Escape.
TEST(ScanCodes, KeysAnAtKeyboardLacksSendNothing) {
  for (const std::string_view code :
       {"", "Unidentified", "F13", "MediaPlayPause", "Escape2", "escape"}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(bytes_of(code, true).empty());
    EXPECT_TRUE(bytes_of(code, false).empty());
  }
}

}  // namespace
}  // namespace machine::page
