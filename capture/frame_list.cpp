/*
 * Turns text such as "5,1-3" into sorted, closed frame ranges and answers questions about them.
 * parse() splits the text at commas, has parse_frame() check each number, and sorts and merges the
 * ranges once every item is good. contains() and count() rely on that order and on the merging, so
 * a change to ranges_ must keep both. The first bad item ends the parse, with its message in
 * *problem and no list returned.
 */
#include "capture/frame_list.h"

#include <algorithm>
#include <charconv>

namespace capture {
namespace {

// A frame number is plain decimal digits, 1 or more, and no larger than
// this: frames repeat every 17,120, so anything beyond is a typing slip.
constexpr long largest_frame = 99'999'999;

// Kept out of line: inlined, g++ 12 warns falsely (-Wrestrict) on the copy.
__attribute__((noinline)) std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out.append(text);
  out.push_back('\'');
  return out;
}

std::optional<long> parse_frame(std::string_view text, std::string* problem) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The empty text is tested first, so text[0] is not read from nothing. from_chars accepts a
  // minus, so the "-5" out of "3--5" is caught by the sign test. Digits too many for a long still
  // stop at end and fall to the next test.
  if (text.empty() || error == std::errc::invalid_argument || stop != end || text[0] == '+' ||
      text[0] == '-') {
    *problem = quoted(text) + " is not a frame number";
    return std::nullopt;
  }
  if (error == std::errc::result_out_of_range || value > largest_frame) {
    *problem = "frame " + std::string(text) + " is too large (at most " +
               std::to_string(largest_frame) + ")";
    return std::nullopt;
  }
  if (value == 0) {
    *problem = "frame 0 does not exist: frames count from 1";
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<FrameList> FrameList::parse(std::string_view text, std::string* problem) {
  if (text.empty()) {
    *problem = "the frame list is empty";
    return std::nullopt;
  }
  FrameList list;
  std::size_t start = 0;
  // With <= a trailing comma yields one more, empty item: for "1," start becomes 2, equal to the
  // size, and the list is refused.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      comma = text.size();
    }
    const std::string_view item = text.substr(start, comma - start);
    if (item.empty()) {
      *problem = "the frame list has an empty item";
      return std::nullopt;
    }
    const std::size_t dash = item.find('-');
    Range range{};
    if (dash == 0 || dash + 1 == item.size()) {
      *problem = quoted(item) + " is neither a frame number nor a range a-b";
      return std::nullopt;
    }
    if (dash == std::string_view::npos) {
      const auto frame = parse_frame(item, problem);
      if (!frame) {
        return std::nullopt;
      }
      range = Range{*frame, *frame};
    } else {
      const auto first = parse_frame(item.substr(0, dash), problem);
      if (!first) {
        return std::nullopt;
      }
      const auto last = parse_frame(item.substr(dash + 1), problem);
      if (!last) {
        return std::nullopt;
      }
      if (*last < *first) {
        *problem = "the range " + std::string(item) + " runs backwards";
        return std::nullopt;
      }
      range = Range{*first, *last};
    }
    list.ranges_.push_back(range);
    start = comma + 1;
  }
  std::sort(list.ranges_.begin(), list.ranges_.end(),
            [](const Range& a, const Range& b) { return a.first < b.first; });
  std::vector<Range> merged;
  for (const Range& r : list.ranges_) {
    // The + 1 joins neighbours too: 1-3 and 4-6 become 1-6. max keeps 1-10 whole when 3-5 follows
    // it.
    if (!merged.empty() && r.first <= merged.back().last + 1) {
      merged.back().last = std::max(merged.back().last, r.last);
    } else {
      merged.push_back(r);
    }
  }
  list.ranges_ = std::move(merged);
  return list;
}

bool FrameList::contains(long frame) const {
  // Only the last range starting at or before frame can hold it: with 1-2 and 150-160, frame 107
  // is checked against 1-2.
  const auto after = std::upper_bound(ranges_.begin(), ranges_.end(), frame,
                                      [](long f, const Range& r) { return f < r.first; });
  return after != ranges_.begin() && frame <= std::prev(after)->last;
}

long FrameList::count() const {
  long total = 0;
  for (const Range& r : ranges_) {
    total += r.last - r.first + 1;
  }
  return total;
}

}  // namespace capture
