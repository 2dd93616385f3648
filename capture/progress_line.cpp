/*
 * Formats a capture's progress as one string and redraws it in place on a terminal. update decides
 * whether a redraw is due and finish erases the text; both rely on shown_, which tells whether
 * there is anything to erase. text works from its arguments alone.
 */
#include "capture/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace capture {

namespace {

std::string with_thousands(long value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 17120 gets one at i = 2, giving
    // 17,120.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped.push_back(',');
    }
    grouped.push_back(digits[i]);
  }
  return grouped;
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
  // write may accept only part of the text, so each pass resumes at done.
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;  // a progress line is not worth failing for
    }
    done += static_cast<std::size_t>(written);
  }
}

// 0:07, 12:34, 1:02:03.
std::string minutes_and_seconds(long seconds) {
  std::string text;
  if (seconds >= 3600) {
    text = std::to_string(seconds / 3600) + ":";
    seconds %= 3600;
    // Minutes after an hour take two digits: 3723 leaves 123, giving 1:02:03.
    text += seconds < 600 ? "0" : "";
  }
  text += std::to_string(seconds / 60) + (seconds % 60 < 10 ? ":0" : ":");
  text += std::to_string(seconds % 60);
  return text;
}

}  // namespace

ProgressLine::ProgressLine(int fd, Clock::time_point started)
    : fd_(fd), enabled_(::isatty(fd) == 1), started_(started) {}

std::string ProgressLine::text(long frames_done, long frames_wanted, Clock::duration elapsed) {
  // With nothing wanted, 100 avoids a division by zero.
  const long percent = frames_wanted > 0 ? frames_done * 100 / frames_wanted : 100;
  std::string line = with_thousands(frames_done) + " of " + with_thousands(frames_wanted) +
                     " frames written (" + std::to_string(percent) + "%)";
  const double seconds = std::chrono::duration<double>(elapsed).count();
  // Without a frame or elapsed time there is no rate to divide by.
  if (frames_done > 0 && seconds > 0) {
    const double per_second = static_cast<double>(frames_done) / seconds;
    const double left = static_cast<double>(std::max(0L, frames_wanted - frames_done)) / per_second;
    line += ", " + with_thousands(std::lround(per_second)) + " frames a second, " +
            minutes_and_seconds(static_cast<long>(std::ceil(left))) + " left";
  }
  return line;
}

void ProgressLine::update(long frames_done, long frames_wanted, Clock::time_point now) {
  // The first line waits for quiet_for alone, since last_shown_ means nothing until shown_ is set.
  if (!enabled_ || now - started_ < quiet_for || (shown_ && now - last_shown_ < shown_every)) {
    return;
  }
  // Back to the start of the line, the text, the rest of the line cleared.
  write_all(fd_,
            "\rkestra1-capture: " + text(frames_done, frames_wanted, now - started_) + "\x1b[K");
  shown_ = true;
  last_shown_ = now;
}

void ProgressLine::finish() {
  if (shown_) {
    write_all(fd_, "\r\x1b[K");
    // The destructor's later call then writes nothing.
    shown_ = false;
  }
}

}  // namespace capture
