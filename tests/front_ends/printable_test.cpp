/*
 * Checks the escaping of control bytes in text, comparing each input with its expected printable
 * form.
 */
#include "front_ends/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, EscapesEveryControlByteAndKeepsTheRest) {
  // A byte's neighbours matter: 9b after c2 is escaped, yet 9f after c3 stays as part of a letter.
  // The nul case passes its length, or the string would end at "nul".
  const std::pair<std::string, std::string> cases[] = {
      {"plasma.gif", "plasma.gif"},
      {"two\nlines", "two\\nlines"},
      {"tab\there\r", "tab\\there\\r"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"bell\a and delete\x7f", "bell\\x07 and delete\\x7f"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      // U+009B, the one-character CSI, in UTF-8.
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      // Letters of other languages are not controls.
      {"gr\xc3\xbc\xc3\x9f \xc2\xa0", "gr\xc3\xbc\xc3\x9f \xc2\xa0"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& [text, shown] : cases) {
    EXPECT_EQ(front_ends::printable(text), shown) << shown;
  }
}

}  // namespace
