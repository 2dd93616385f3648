#include "machine/refresh_clock.h"

namespace machine {

namespace {
// One refresh is 800 x 449 / 25,175,000 s = 14,368,000,000 / 1,007 ns.
constexpr std::int64_t period_numerator_ns = 14'368'000'000;
constexpr std::int64_t period_denominator = 1'007;

// The last refresh at or before since_first >= 0, split as refresh_offset
// is: since_first x 1,007 in one product would overflow after 106 days.
std::int64_t refreshes_within(Nanoseconds since_first) {
  return (since_first / period_numerator_ns) * period_denominator +
         (since_first % period_numerator_ns) * period_denominator / period_numerator_ns;
}
}  // namespace

Nanoseconds refresh_offset(std::int64_t k) {
  // Whole groups of 1,007 refreshes take a whole number of nanoseconds; the
  // split keeps the product far from overflow.
  return (k / period_denominator) * period_numerator_ns +
         (k % period_denominator) * period_numerator_ns / period_denominator;
}

Nanoseconds RefreshSchedule::next_refresh(Nanoseconds now) {
  if (!started_) {
    started_ = true;
    first_ = now;
    index_ = 0;
    return now;
  }
  const Nanoseconds since_first = now - first_;
  // The first refresh at or after now: estimate, then settle the rounding.
  std::int64_t k = since_first <= 0 ? 0 : refreshes_within(since_first);
  while (refresh_offset(k) < since_first) {
    ++k;
  }
  while (k > 0 && refresh_offset(k - 1) >= since_first) {
    --k;
  }
  // Calm: on to the next refresh that takes a frame.
  k = (k + step_ - 1) / step_ * step_;
  // One frame per refresh: a frame completed early waits for a later one.
  if (k <= index_) {
    k = index_ + step_;
  }
  index_ = k;
  return first_ + refresh_offset(k);
}

std::int64_t RefreshSchedule::refreshes_due(Nanoseconds now) {
  if (!started_) {
    next_refresh(now);
    return 1;
  }
  const Nanoseconds since_first = now - first_;
  if (since_first < refresh_offset(index_ + step_)) {
    return 0;
  }
  // The last refresh at or before now: estimate, then settle the rounding.
  std::int64_t k = refreshes_within(since_first);
  while (refresh_offset(k + 1) <= since_first) {
    ++k;
  }
  while (refresh_offset(k) > since_first) {
    --k;
  }
  // Calm: back to the last refresh that takes a frame.
  k = k / step_ * step_;
  const std::int64_t due = (k - index_) / step_;
  index_ = k;
  return due;
}

Nanoseconds RefreshClock::wait_for_next_refresh() {
  const Nanoseconds refresh = schedule_.next_refresh(clock_.now());
  clock_.sleep_until(refresh);
  return refresh;
}

}  // namespace machine
