// The table of front-ends against what is made from it and what tells users
// of it: --help's list, the manual's DISPLAY list, the bash completion and
// the README's table; and the chooser's walk of it.
#include "app/front_end_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace app {
namespace {

// Reads a whole file of the source tree into a string. A file that does not open is recorded as a
// failure without ending the test: the caller goes on with an empty string, and its own checks
// then fail as well.
std::string source_file(const std::string& path) {
  std::ifstream in(std::string(KESTRA1_SOURCE_DIR) + "/" + path);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits at newlines and drops them. A newline at the very end adds no empty line: "a\nb\n" and
// "a\nb" both give two lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Built by appending: g++ 12 at -O3 warns falsely on "..." + std::string.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) {
    text.append(part);
  }
  return text;
}

// With no newline in the text, find returns npos and substr takes it all.
std::string first_line(std::string_view text) {
  return std::string(text.substr(0, text.find('\n')));
}

TEST(FrontEndTable, MakesTheHelpListInItsOrder) {
  const std::string help = front_end_list_text();
  std::size_t at = 0;
  int number = 0;
  for (const FrontEndEntry& entry : front_end_table()) {
    // Only the item's first line is looked for, so the layout of its further lines in the help is
    // free.
    const std::string item = concat({std::to_string(++number), ". ", first_line(entry.help_item)});
    const std::size_t found = help.find(item, at);
    ASSERT_NE(found, std::string::npos) << entry.name << " is not item " << number << ":\n" << help;
    // The next search starts here, so an item that stands earlier in the help than the one before
    // it in the table is not found.
    at = found;
  }
  // After the loop number is the table's size, so the item for no display must be the next: with
  // four entries, item 5.
  EXPECT_NE(
      help.find(std::to_string(number + 1) + ". none: it writes its run-time error report", at),
      std::string::npos)
      << help;
}

TEST(FrontEndTable, IsTheManualsDisplayListInItsOrder) {
  const std::vector<std::string> manual = lines_of(source_file("packaging/kestra1.1.in"));
  std::vector<std::string> items;  // the line after each .IP of the DISPLAY section
  bool in_display = false;
  // Stopping one short of the end keeps manual[i + 1] in range; an empty manual gives no pass at
  // all.
  for (std::size_t i = 0; i + 1 < manual.size(); ++i) {
    if (manual[i].starts_with(".SH")) {
      // Each heading sets this afresh, so numbered items of other sections are not gathered.
      in_display = manual[i] == ".SH DISPLAY";
    } else if (in_display && std::regex_match(manual[i], std::regex(R"(\.IP [0-9]+\. 4)"))) {
      items.push_back(manual[i + 1]);
    }
  }
  const auto table = front_end_table();
  // This must end the test when it fails: the loop below indexes items by the table's positions,
  // and items.back() needs at least one item.
  ASSERT_EQ(items.size(), table.size() + 1) << "one item per display and one for none";
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_TRUE(items[i].starts_with(table[i].manual_lead))
        << "item " << i + 1 << " is '" << items[i] << "', not " << table[i].name;
  }
  EXPECT_TRUE(items.back().starts_with("None")) << items.back();
}

TEST(FrontEndTable, EveryOptionIsCompleted) {
  const std::string completion = source_file("packaging/completion/kestra1.bash");
  std::smatch options;
  // The raw string has the delimiter re because the pattern itself holds a bracket followed by a
  // quote, which would end a plain one.
  ASSERT_TRUE(std::regex_search(completion, options, std::regex(R"re(local options="([^"]*)")re")));
  // A space at each end lets the first and last words be found like the others, as whole words: "
  // --window " does not match inside " --window-id ".
  const std::string words = concat({" ", options[1].str(), " "});
  for (const FrontEndEntry& entry : front_end_table()) {
    if (!entry.option.empty()) {
      EXPECT_NE(words.find(concat({" ", entry.option, " "})), std::string::npos)
          << entry.option << " is not completed";
    }
  }
}

TEST(FrontEndTable, IsTheReadmesTableInItsOrder) {
  const std::vector<std::string> readme = lines_of(source_file("README.md"));
  std::vector<std::string> rows;  // the table's rows under "## Where it shows", no header
  bool in_section = false;
  for (const std::string& line : readme) {
    if (line.starts_with("## ")) {
      in_section = line == "## Where it shows";
    } else if (in_section && line.starts_with("| ") && !line.starts_with("| Display |")) {
      // A separator line written as |---| has no space after its first bar, so it is not taken for
      // a row.
      rows.push_back(line);
    }
  }
  const auto table = front_end_table();
  // Ends the test on a mismatch, since rows is indexed by the table's positions below.
  ASSERT_EQ(rows.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_TRUE(rows[i].starts_with(concat({"| ", table[i].name, " |"})))
        << "row " << i + 1 << " is '" << rows[i] << "', not " << table[i].name;
    if (!table[i].option.empty()) {
      // The backquotes make it the whole option: `--window` is not found in `--window-id`.
      EXPECT_NE(rows[i].find(concat({"`", table[i].option, "`"})), std::string::npos) << rows[i];
    }
  }
}

// --output's names against the outputs there are: refused when none is
// there, a note for those that are not (yet), nothing when all are.
TEST(CheckOutputNames, RefusesOnlyWhenNoneIsThere) {
  struct Case {
    std::vector<std::string> asked;
    std::vector<std::string> there;
    // The refusal comes first, then the note; {} expects both to be empty.
    OutputCheck check;
  };
  // The messages name only the missing outputs, in the order asked: of DP-8, DP-1 and DP-9 with
  // DP-1 there, the note lists DP-8,DP-9. One missing name or several also changes the wording.
  const std::vector<Case> cases = {
      {{"DP-1"}, {"DP-1", "HDMI-A-1"}, {}},
      {{"HDMI-A-1", "DP-1"}, {"DP-1", "HDMI-A-1"}, {}},
      {{"DP-2"},
       {"DP-1", "HDMI-A-1"},
       {"--output DP-2: no such output; the outputs are DP-1, HDMI-A-1", {}}},
      {{"A", "B"}, {"DP-1"}, {"--output A,B: no such outputs; the outputs are DP-1", {}}},
      {{"DP-1"}, {}, {"--output DP-1: no such output; the outputs: none now", {}}},
      {{"DP-1", "DP-9"},
       {"DP-1"},
       {{},
        "--output DP-9: not there now (the outputs are DP-1); the picture goes there when it "
        "comes"}},
      {{"DP-8", "DP-1", "DP-9"},
       {"DP-1"},
       {{},
        "--output DP-8,DP-9: none there now (the outputs are DP-1); the picture goes there when "
        "they come"}},
  };
  for (const Case& c : cases) {
    const OutputCheck check = check_output_names(c.asked, c.there, "the outputs");
    EXPECT_EQ(check.refusal, c.check.refusal);
    EXPECT_EQ(check.note, c.check.note);
  }
}

// The displays the chooser is given for a command line and a desktop, in
// order: the walk of the table.
TEST(FrontEndTable, OffersTheChooserTheDisplaysThatMayServe) {
  struct Case {
    std::vector<const char*> args;
    // For this and the next two, null means that the variable is not set at all.
    const char* wayland;
    const char* x11;
    const char* saver_window;
    std::vector<std::string> tried;
  };
  // The desktop can change the answer for the same option: --root gives layers on Wayland alone,
  // but window once XSCREENSAVER_WINDOW is set too.
  const std::vector<Case> cases = {
      {{}, "wayland-0", ":0", nullptr, {"window", "terminal"}},
      {{}, nullptr, nullptr, nullptr, {"window", "terminal"}},
      {{"--window"}, nullptr, ":0", nullptr, {"window"}},
      {{"--terminal"}, "wayland-0", ":0", nullptr, {"terminal"}},
      {{"--root"}, "wayland-0", nullptr, nullptr, {"layers"}},
      {{"--root"}, nullptr, ":0", nullptr, {"window"}},
      {{"--root"}, "wayland-0", ":0", "0x3a00007", {"window"}},
      {{"--wallpaper"}, "wayland-0", nullptr, nullptr, {"layers"}},
      {{"--wallpaper"}, "wayland-0", ":0", nullptr, {"layers", "window"}},
      {{"--window-id", "0x3a00007"}, "wayland-0", ":0", nullptr, {"window"}},
  };
  // Unsetting on null keeps a value from the previous case, or from the shell that runs the tests,
  // out of this one.
  const auto set = [](const char* name, const char* value) {
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv{"kestra1"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data());
    // A refused command line ends the whole test here, with the refusal as its message.
    ASSERT_EQ(line.action, Action::run) << line.refusal;
    set("WAYLAND_DISPLAY", c.wayland);
    set("DISPLAY", c.x11);
    set("XSCREENSAVER_WINDOW", c.saver_window);
    std::vector<std::string> tried;
    for (const FrontEndEntry& entry : front_end_table()) {
      // An empty reason means that the display may serve. The entry is passed only the command
      // line, so the desktop must already be set in the environment by now.
      const std::string why_not = entry.why_not(line);
      if (why_not.empty()) {
        tried.emplace_back(entry.name);
      } else {
        // A reason for passing a display over has to fit on one line.
        EXPECT_EQ(why_not.find('\n'), std::string::npos) << why_not;
      }
    }
    std::string args;
    for (const char* arg : c.args) {
      args += std::string(arg) + " ";
    }
    EXPECT_EQ(tried, c.tried) << args << (c.wayland ? "WAYLAND_DISPLAY " : "")
                              << (c.x11 ? "DISPLAY " : "")
                              << (c.saver_window ? "XSCREENSAVER_WINDOW" : "");
  }
}

}  // namespace
}  // namespace app
