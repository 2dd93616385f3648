/*
 * Parses frame lists written as numbers and ranges and checks both outcomes. A good list becomes a
 * set of distinct frames, probed at the edges of its ranges and just past them, while a bad one
 * gives no list and leaves a message in the caller's string.
 */
#include "capture/frame_list.h"

#include <gtest/gtest.h>

namespace {

using capture::FrameList;

TEST(FrameList, TakesNumbersAndRangesInAnyOrder) {
  std::string problem;
  // 3-3 repeats a frame of 1-3, and 160 also ends 150-160, so the count of 15 holds only when
  // overlaps are merged.
  const auto list = FrameList::parse("160,1,2,150-160,107,3-3", &problem);
  ASSERT_TRUE(list) << problem;
  EXPECT_EQ(list->count(), 3 + 11 + 1);  // 1-3, 150-160 and 107, nothing twice
  EXPECT_EQ(list->last(), 160);
  for (const long frame : {1L, 2L, 3L, 107L, 150L, 155L, 160L}) {
    EXPECT_TRUE(list->contains(frame)) << frame;
  }
  for (const long frame : {0L, 4L, 106L, 108L, 149L, 161L}) {
    EXPECT_FALSE(list->contains(frame)) << frame;
  }
}

TEST(FrameList, NamesWhatIsWrongWithABadList) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "empty"},
      {"0", "frame 0"},
      {"5-3", "backwards"},
      {"x", "'x' is not a frame number"},
      {"1,,2", "empty item"},
      {"1,", "empty item"},
      {"-4", "'-4' is neither a frame number nor a range"},
      {"-1", "'-1' is neither a frame number nor a range"},
      {"2-", "'2-' is neither a frame number nor a range"},
      {"1--2", "'-2' is not a frame number"},
      {"-", "'-' is neither"},
      {"+3", "is not a frame number"},
      {"1.5", "is not a frame number"},
      {"99999999999999999999", "too large"},
  };
  for (const auto& [text, words] : cases) {
    std::string problem;
    EXPECT_FALSE(FrameList::parse(text, &problem)) << text;
    // Only a fragment is searched for, so the words around it may change.
    EXPECT_NE(problem.find(words), std::string::npos) << text << ": " << problem;
  }
}

}  // namespace
