/*
 * Feeds the screen saver's command-line reader a table of argument lists and compares the action
 * and window number it returns. Each row becomes a test of its own, with the program name put in
 * front as in a real argv.
 */
#include "app/screen_saver_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

struct SaverCase {
  std::vector<std::string> arguments;
  SaverAction action;
  std::uintptr_t window;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SaverCase; failures then show the command line instead of raw bytes.
void PrintTo(const SaverCase& c, std::ostream* out) {
  *out << "kestra1.scr";
  for (const std::string& argument : c.arguments) {
    *out << " " << argument;
  }
}

class SaverArguments : public testing::TestWithParam<SaverCase> {};

TEST_P(SaverArguments, AreReadAsWindowsGivesThem) {
  const SaverCase& c = GetParam();
  // The pointers borrow the strings of the test parameter, which outlives the call, and the count
  // includes the program name.
  std::vector<const char*> argv{"kestra1.scr"};
  for (const std::string& argument : c.arguments) {
    argv.push_back(argument.c_str());
  }
  const SaverCommandLine line = read_saver_command_line(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.window, c.window);
}

// The switch letter may be in either case, after a slash or a hyphen, with its number separate or
// after a colon. A preview needs a decimal window other than 0, so "0" and "0x1f" give nothing,
// and a rejected line reports window 0 even when a number was given, as with "/a 99".
INSTANTIATE_TEST_SUITE_P(Windows, SaverArguments,
                         testing::Values(SaverCase{{}, SaverAction::configure, 0},
                                         SaverCase{{"/s"}, SaverAction::run, 0},
                                         SaverCase{{"/S"}, SaverAction::run, 0},
                                         SaverCase{{"-s"}, SaverAction::run, 0},
                                         SaverCase{{"/p", "328060"}, SaverAction::preview, 328060},
                                         SaverCase{{"/p:328060"}, SaverAction::preview, 328060},
                                         SaverCase{{"/P", "17"}, SaverAction::preview, 17},
                                         SaverCase{{"/p"}, SaverAction::nothing, 0},
                                         SaverCase{{"/p", "0"}, SaverAction::nothing, 0},
                                         SaverCase{{"/p", "0x1f"}, SaverAction::nothing, 0},
                                         SaverCase{{"/c"}, SaverAction::configure, 0},
                                         SaverCase{{"/c:4242"}, SaverAction::configure, 4242},
                                         SaverCase{{"/a", "99"}, SaverAction::nothing, 0},
                                         SaverCase{{"/x"}, SaverAction::nothing, 0},
                                         SaverCase{{"/sx"}, SaverAction::nothing, 0},
                                         SaverCase{{"s"}, SaverAction::nothing, 0}));

}  // namespace
}  // namespace app
