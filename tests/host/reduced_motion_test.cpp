/*
 * Feeds settings text written out here to the two functions that tell whether a desktop asks for
 * no animation, then checks how the desktop's answer and the user's own choice combine into a
 * pace. The settings tests compare a bool; the pace tests also compare the exact text written to a
 * stream, so that silence is checked as strictly as the message. The desktop is passed to the pace
 * choice as a function, which lets each case decide what it answers.
 */
#include "host/reduced_motion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/pace_choice.h"

namespace {

struct KdeCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  const char* kdeglobals;
  bool off;
};

class KdeGlobals : public testing::TestWithParam<KdeCase> {};

TEST_P(KdeGlobals, AskForNoAnimationOnlyWithAFactorOfZeroInTheKdeGroup) {
  EXPECT_EQ(host::kde_animations_off(GetParam().kdeglobals), GetParam().off);
}

// Together the cases fix the rules of the parse: the key counts in the [KDE] group alone, spaces
// and a CR around it are ignored, 0.0 is as good as 0, and a later entry replaces an earlier one,
// so 0 followed by 1 gives false. An empty value or 0x is no number and does not count as zero.
INSTANTIATE_TEST_SUITE_P(
    Files, KdeGlobals,
    testing::Values(
        KdeCase{"Instant", "[General]\nColorScheme=Breeze\n\n[KDE]\nAnimationDurationFactor=0\n",
                true},
        KdeCase{"SpacedAndCrLf", "[KDE]\r\n AnimationDurationFactor = 0.0 \r\n", true},
        KdeCase{"Slower", "[KDE]\nAnimationDurationFactor=0.5\n", false},
        KdeCase{"OtherGroup", "[General]\nAnimationDurationFactor=0\n[KDE]\nSingleClick=false\n",
                false},
        KdeCase{"LastEntryCounts", "[KDE]\nAnimationDurationFactor=0\nAnimationDurationFactor=1\n",
                false},
        KdeCase{"NoNumber", "[KDE]\nAnimationDurationFactor=\nAnimationDurationFactor=0x\n", false},
        KdeCase{"NoFile", "", false}),
    [](const testing::TestParamInfo<KdeCase>& kde_case) { return kde_case.param.name; });

TEST(Gsettings, AsksForNoAnimationOnlyWhenItAnswersFalse) {
  EXPECT_TRUE(host::gsettings_animations_off("false\n"));
  EXPECT_FALSE(host::gsettings_animations_off("true\n"));
  EXPECT_FALSE(host::gsettings_animations_off(""));  // no gsettings, or no such key
}

std::string desktop_calm() {
  return "KDE's AnimationDurationFactor is 0";
}
// An empty answer is how a desktop says that it has no wish.
std::string desktop_moving() {
  return {};
}

// What choose_pace said, and the pace it chose.
std::pair<machine::Pace, std::string> chosen(app::PaceAsked asked, std::string (*desktop)()) {
  std::FILE* said = std::tmpfile();
  const machine::Pace pace = app::choose_pace(asked, desktop, said);
  std::string text(256, '\0');
  // The stream was just written to, so it must be repositioned before it can be read. The 256
  // bytes leave room for the longest expected message, about 100 characters, and the resize cuts
  // the string to what was read.
  std::rewind(said);
  text.resize(std::fread(text.data(), 1, text.size(), said));
  std::fclose(said);
  return {pace, text};
}

TEST(ChoosePace, TheUsersWordComesFirstAndTheDesktopsIsSaidOnce) {
  using app::PaceAsked;
  using machine::Pace;
  EXPECT_EQ(chosen(PaceAsked::calm, desktop_moving), std::make_pair(Pace::calm, std::string()));
  EXPECT_EQ(chosen(PaceAsked::full, desktop_calm), std::make_pair(Pace::full, std::string()));
  EXPECT_EQ(chosen(PaceAsked::calm, desktop_calm), std::make_pair(Pace::calm, std::string()));
  EXPECT_EQ(chosen(PaceAsked::unsaid, desktop_moving), std::make_pair(Pace::full, std::string()));
  // Only here does the desktop decide, and its answer is quoted inside the message as the reason.
  EXPECT_EQ(chosen(PaceAsked::unsaid, desktop_calm),
            std::make_pair(Pace::calm, std::string("kestra1: KDE's AnimationDurationFactor is 0: "
                                                   "running calm, at half the pace; --full-pace "
                                                   "for its own\n")));
}

}  // namespace
