// The frames a capture wants: "1,2,107,150-160", frames counted from 1.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

class FrameList {
 public:
  // Parses a list, or says what is wrong with it in *problem.
  static std::optional<FrameList> parse(std::string_view text, std::string* problem);

  [[nodiscard]] bool contains(long frame) const;
  [[nodiscard]] long last() const { return ranges_.back().last; }
  [[nodiscard]] long count() const;

 private:
  struct Range {
    long first;
    long last;
  };
  std::vector<Range> ranges_;  // sorted, disjoint, not adjacent
};

}  // namespace capture
