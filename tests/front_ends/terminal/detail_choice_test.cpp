// The picture's size chosen from what the link carries: as single choices
// from measured figures, and over a link stood in for on the test's clock,
// where the frames the link carries at the chosen size are counted.
#include "front_ends/terminal/detail_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "front_ends/terminal/answer_window.h"
#include "tests/support/fake_clock.h"

namespace front_ends::terminal {
namespace {

using test_support::millisecond;
using test_support::second;

// A frame's bytes at each level, in proportion to its pixels.
std::array<std::size_t, detail_levels> frame_bytes_from(std::size_t full) {
  std::array<std::size_t, detail_levels> bytes{};
  for (int level = 0; level < detail_levels; ++level) {
    const auto s = static_cast<std::size_t>(detail_widths[static_cast<std::size_t>(level)]);
    bytes[static_cast<std::size_t>(level)] =
        full * s * s / (static_cast<std::size_t>(detail_parts) * detail_parts);
  }
  return bytes;
}

struct Case {
  const char* what;
  double bytes_per_s;
  machine::Nanoseconds lag_ns;
  std::size_t full_bytes;
  int current;
  int expected;
};

TEST(ChooseDetail, TakesTheSizeTheLinkCarries) {
  const Case cases[] = {
      {"unknown rate: as it is", 0, 0, 200'000, 2, 2},
      {"a local terminal: full size", 50e6, 2 * millisecond, 200'000, 0, 0},
      {"full size carried at 10 a second stays", 2.1e6, 100 * millisecond, 200'000, 0, 0},
      {"too slow for 10 a second: smaller", 1e6, 200 * millisecond, 200'000, 0, 3},
      {"100 KB/s: small enough for 10 a second", 100e3, 1500 * millisecond, 100'000, 0, 5},
      {"far behind at a rate that would do: one smaller", 10e6, 900 * millisecond, 200'000, 0, 1},
      {"slower than the smallest carries: the smallest", 1e3, 3 * second, 200'000, 0,
       detail_levels - 1},
      {"a little room: stays (no flapping)", 1.2e6, 150 * millisecond, 200'000, 2, 2},
      {"ample room: grows to full size", 20e6, 90 * millisecond, 200'000, 4, 0},
      {"room but behind: stays", 20e6, 450 * millisecond, 200'000, 4, 4},
      {"room for one level more only", 2.5e6, 120 * millisecond, 200'000, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_detail(
                  DetailInputs{c.bytes_per_s, c.lag_ns, frame_bytes_from(c.full_bytes), c.current}),
              c.expected)
        << c.what;
  }
}

// What came counts where the link's time for a frame does not tell: a
// frame of 9.4 KB takes a 100 KB/s link 94 ms, within a tenth of a second,
// but goes alone on it, and comes only every round trip.
TEST(ChooseDetail, TakesTheFramesThatCameIntoAccount) {
  struct RateCase {
    const char* what;
    double bytes_per_s;
    machine::Nanoseconds lag_ns;
    double frames_per_s;
    int current;
    int expected;
  };
  const RateCase cases[] = {
      {"5 frames a second came: smaller, to one with room", 100e3, 200 * millisecond, 5, 4, 6},
      {"not counted yet: as it is", 100e3, 200 * millisecond, 0, 4, 4},
      {"12 frames a second came: as it is", 100e3, 200 * millisecond, 12, 4, 4},
      {"room to grow, but only 15 frames a second: as it is", 20e6, 90 * millisecond, 15, 4, 4},
      {"room to grow at 30 frames a second: grows", 20e6, 90 * millisecond, 30, 4, 0},
  };
  for (const RateCase& c : cases) {
    EXPECT_EQ(choose_detail(DetailInputs{c.bytes_per_s, c.lag_ns, frame_bytes_from(150'000),
                                         c.current, c.frames_per_s}),
              c.expected)
        << c.what;
  }
}

// Counted as the front-end does, at each frame sent (here every 200 ms
// or 500 ms, as a slow link lets them go).
TEST(FrameRate, CountsWholeSecondsInWhichTheLinkHeldFramesBack) {
  FrameRate rate;
  rate.count(0, 10, 0);
  rate.count(500 * millisecond, 14, 3);
  EXPECT_EQ(rate.frames_per_s(), 0) << "not a whole second yet";
  rate.count(second, 17, 6);
  EXPECT_DOUBLE_EQ(rate.frames_per_s(), 7);
  // A second with nothing held back: frames had nothing new, the link
  // carried all there was.
  rate.count(1500 * millisecond, 19, 6);
  rate.count(2 * second, 20, 6);
  EXPECT_EQ(rate.frames_per_s(), 0);
  for (int tenth = 22; tenth <= 40; tenth += 2) {
    rate.count(tenth * second / 10, 20 + 2 * (tenth - 20), tenth);
  }
  EXPECT_DOUBLE_EQ(rate.frames_per_s(), 20);
  rate.restart();
  EXPECT_EQ(rate.frames_per_s(), 0);
  rate.count(4200 * millisecond, 60, 40);
  rate.count(4700 * millisecond, 65, 40);
  rate.count(5200 * millisecond, 71, 41);
  EXPECT_DOUBLE_EQ(rate.frames_per_s(), 11);
}

TEST(FrameRate, CountsNoSecondWithAStallInIt) {
  FrameRate rate;
  rate.count(0, 0, 0);
  rate.count(400 * millisecond, 20, 5);
  // The terminal reads nothing for 2 s, then all it was sent at once.
  rate.count(2400 * millisecond, 22, 140);
  EXPECT_EQ(rate.frames_per_s(), 0);
  rate.count(2800 * millisecond, 40, 150);
  rate.count(3200 * millisecond, 60, 155);
  rate.count(3400 * millisecond, 70, 160);
  EXPECT_DOUBLE_EQ(rate.frames_per_s(), 48);
}

TEST(ChooseDetail, PassesOverLevelsTooSmallToShow) {
  std::array<std::size_t, detail_levels> bytes = frame_bytes_from(200'000);
  std::fill(bytes.begin() + 5, bytes.end(), 0);
  EXPECT_EQ(choose_detail(DetailInputs{10e3, 3 * second, bytes, 0}), 4);
  EXPECT_EQ(choose_detail(DetailInputs{10e3, 3 * second, bytes, 4}), 4);
}

// A link of a given rate and a delay each way, carrying frames of
// `frame_bytes` at each level, paced by the answer window as the front-end
// does, the level chosen after each answer.
struct LinkRun {
  int frames_answered = 0;
  int level_changes = 0;
  int level = 0;
  machine::Nanoseconds worst_lag_ns = 0;
};

LinkRun run_link(double bytes_per_s, machine::Nanoseconds delay_ns,
                 const std::array<std::size_t, detail_levels>& frame_bytes,
                 machine::Nanoseconds run_ns, int start_level = 0) {
  test_support::FakeClock clock(0);
  AnswerWindow window(true);
  window.set_bare_round_trip(2 * delay_ns);
  LinkRun run;
  run.level = start_level;
  std::deque<machine::Nanoseconds> answers;
  machine::Nanoseconds link_free = 0;
  std::size_t last_bytes = 0;
  long measured_from = 0;
  FrameRate rate;
  long held_back = 0;
  const machine::Nanoseconds refresh = 14'286'000;
  const machine::Nanoseconds start_measuring = run_ns / 2;
  for (machine::Nanoseconds now = 0; now < run_ns; now += refresh) {
    clock.sleep_until(now);
    while (!answers.empty() && answers.front() <= clock.now()) {
      window.answers_received(1, answers.front());
      answers.pop_front();
      if (clock.now() >= start_measuring) {
        ++run.frames_answered;
        run.worst_lag_ns = std::max(run.worst_lag_ns, window.lag_ns());
      }
    }
    if (last_bytes > 0 && window.frames_answered() >= measured_from) {
      rate.count(clock.now(), window.frames_answered(), held_back);
      const int level = choose_detail(DetailInputs{window.carried_bytes_per_s(), window.lag_ns(),
                                                   frame_bytes, run.level, rate.frames_per_s()});
      if (level != run.level) {
        run.level = level;
        run.level_changes += clock.now() >= start_measuring ? 1 : 0;
        measured_from = window.frames_answered() + window.outstanding() + 1;
        rate.restart();
      }
    }
    if (!window.may_send(clock.now())) {
      ++held_back;
      continue;
    }
    const std::size_t bytes = frame_bytes[static_cast<std::size_t>(run.level)];
    window.question_sent(clock.now(), bytes);
    last_bytes = bytes;
    const machine::Nanoseconds arrives = std::max(clock.now() + delay_ns, link_free);
    link_free =
        arrives + static_cast<machine::Nanoseconds>(static_cast<double>(bytes) * 1e9 / bytes_per_s);
    answers.push_back(link_free + delay_ns);
  }
  return run;
}

TEST(ChooseDetail, KeepsTenFramesASecondCurrentOnASlowLink) {
  struct LinkCase {
    const char* what;
    double bytes_per_s;
    std::array<std::size_t, detail_levels> frame_bytes;
    int start_level = 0;
  };
  // A sixel frame's bytes at each level in a 100 x 40 terminal of 6 x 13
  // cells, as measured over the program's frames (bench/, BM_SixelDetail):
  // each colour of a band is a line of its own, so they fall far more
  // slowly than the pixels; the two smallest levels are too small there.
  const std::array<std::size_t, detail_levels> measured_sixel = {
      197'000, 138'000, 88'000, 61'000, 36'000, 25'000, 13'800, 9'700, 5'100, 0, 0};
  const LinkCase cases[] = {
      {"cells at 100 KB/s", 100e3, frame_bytes_from(50'000)},
      {"sixel at 100 KB/s", 100e3, frame_bytes_from(180'000)},
      {"sixel at 100 KB/s, bytes as measured", 100e3, measured_sixel},
      {"cells at 1 MB/s", 1e6, frame_bytes_from(50'000)},
      {"sixel at 1 MB/s", 1e6, frame_bytes_from(180'000)},
      {"sixel at 1 MB/s, bytes as measured", 1e6, measured_sixel},
      // Come down to 100 KB/s from a faster link, at a size whose frames
      // take the link within a tenth of a second but go alone on it.
      {"cells slowed to 100 KB/s at 9.4 KB a frame", 100e3, frame_bytes_from(150'000), 4},
  };
  for (const LinkCase& c : cases) {
    // Over the second half of 20 s, settled.
    const LinkRun run =
        run_link(c.bytes_per_s, 40 * millisecond, c.frame_bytes, 20 * second, c.start_level);
    EXPECT_GE(run.frames_answered, 100) << c.what;
    EXPECT_LE(run.worst_lag_ns, 600 * millisecond) << c.what;
    EXPECT_LE(run.level_changes, 1) << c.what;
  }
}

TEST(ChooseDetail, GrowsBackToFullSizeWhereTheLinkCarriesIt) {
  // Started at the smallest, on a link that carries the full picture.
  const LinkRun run = run_link(50e6, 0, frame_bytes_from(200'000), 10 * second, detail_levels - 1);
  EXPECT_EQ(run.level, 0);
  EXPECT_EQ(run.level_changes, 0);
  const LinkRun fast =
      run_link(20e6, 40 * millisecond, frame_bytes_from(200'000), 10 * second, detail_levels - 1);
  EXPECT_EQ(fast.level, 0);
}

}  // namespace
}  // namespace front_ends::terminal
