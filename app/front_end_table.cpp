#include "app/front_end_table.h"

#include <algorithm>
#include <cstdio>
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

OutputCheck check_output_names(const std::vector<std::string>& asked,
                               const std::vector<std::string>& there,
                               std::string_view outputs_are) {
  std::string missing;
  std::size_t missing_count = 0;
  for (const std::string& name : asked) {
    if (std::find(there.begin(), there.end(), name) == there.end()) {
      missing += (missing.empty() ? "" : ",") + name;
      ++missing_count;
    }
  }
  if (missing_count == 0) {
    return {};
  }
  std::string listed;
  for (const std::string& name : there) {
    listed += (listed.empty() ? "" : ", ") + name;
  }
  const std::string are =
      std::string(outputs_are) + (there.empty() ? ": none now" : " are " + listed);
  if (missing_count == asked.size()) {
    return {"--output " + missing + ": " +
                (missing_count == 1 ? "no such output" : "no such outputs") + "; " + are,
            {}};
  }
  return {{},
          "--output " + missing + ": " + (missing_count == 1 ? "not there now" : "none there now") +
              " (" + are + "); the picture goes there when " +
              (missing_count == 1 ? "it comes" : "they come")};
}

namespace {

// The outputs --output names, checked with the first display that may
// serve and can tell its outputs: a refusal when none is there.
std::string check_outputs(const CommandLine& line) {
  if (line.window.outputs.empty()) {
    return {};
  }
  for (const FrontEndEntry& entry : front_end_table()) {
    if (entry.output_names == nullptr || !entry.why_not(line).empty()) {
      continue;
    }
    const std::optional<std::vector<std::string>> there = entry.output_names();
    if (!there) {
      continue;
    }
    OutputCheck check = check_output_names(line.window.outputs, *there, entry.outputs_are);
    if (!check.note.empty()) {
      say_failures({check.note});
    }
    return check.refusal;
  }
  return {};
}

}  // namespace

int start_up_on_front_ends(const machine::Program& program, const CommandLine& asked) {
  // A name no output has is refused as a mistyped option is, before
  // anything is shown.
  const std::string refusal = check_outputs(asked);
  if (!refusal.empty()) {
    say_failures({refusal});
    return refused_status;
  }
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
  std::vector<std::string> failures = chosen.failures();
  // Without a word, a report in a container or a CI job tells nobody what
  // was missing.
  if (!chosen.served() && failures.empty()) {
    std::string why = why_nothing_showed(line);
    if (!why.empty()) {
      failures.push_back(std::move(why));
    }
  }
  say_failures(failures);
  return status;
}

}  // namespace app
