#include "app/front_end_table.h"

#include <utility>
#include <vector>

#include "app/failure_lines.h"
#include "front_ends/front_end_chooser.h"
#include "host/host_process.h"

namespace app {

std::string front_end_list_text() {
  std::string text = "It shows the plasma on the first of these displays it can use:\n";
  int number = 0;
  for (const FrontEndEntry& entry : front_end_table()) {
    ++number;
    // The item's first line after its number, the rest under it.
    std::string_view item = entry.help_item;
    bool first = true;
    while (!item.empty()) {
      const std::size_t end = item.find('\n');
      const std::string_view row = item.substr(0, end);
      if (first) {
        text += "  ";
        text += std::to_string(number);
        text += ". ";
      } else {
        text += "     ";
      }
      text += row;
      text += '\n';
      item.remove_prefix(end == std::string_view::npos ? item.size() : end + 1);
      first = false;
    }
  }
  text += "  ";
  text += std::to_string(number + 1);
  text +=
      ". none: it writes its run-time error report and ends with exit\n"
      "     status 5.\n";
  return text;
}

int start_up_on_front_ends(const machine::Program& program, const CommandLine& asked) {
  // The pace, decided once for whichever front-end serves.
  CommandLine line = asked;
  line.window.pace = choose_pace(asked.pace);
  std::vector<std::unique_ptr<machine::FrontEnd>> made;
  std::vector<machine::FrontEnd*> candidates;
  for (const FrontEndEntry& entry : front_end_table()) {
    if (entry.why_not(line).empty()) {
      made.push_back(entry.make(line));
      candidates.push_back(made.back().get());
    }
  }
  front_ends::FrontEndChooser chosen(std::move(candidates));
  host::ProcessConsole console;
  const int status = machine::start_up(chosen, program, console);
  say_failures(chosen.failures());
  return status;
}

}  // namespace app
