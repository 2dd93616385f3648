/*
 * Keeps one line on a terminal up to date by rewriting it in place, and prints nothing when the
 * descriptor is not a terminal. update() may be called for every frame, since it limits itself by
 * time; finish() wipes the line.
 */
#include "machine/capture/progress_line.h"

#include <unistd.h>

#include <cerrno>

namespace machine::capture {

namespace {

std::string with_thousands(long value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 becomes 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      grouped.push_back(',');
    }
    grouped.push_back(digits[i]);
  }
  return grouped;
}

void write_all(int fd, const std::string& text) {
  std::size_t done = 0;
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

}  // namespace

ProgressLine::ProgressLine(int fd) : fd_(fd), enabled_(::isatty(fd) == 1), started_(Clock::now()) {}

std::string ProgressLine::text(long frames_done, long frames_wanted) {
  // The division rounds down, so 999 of 1000 shows 99%; with nothing wanted it is skipped and 100
  // shown.
  const long percent = frames_wanted > 0 ? frames_done * 100 / frames_wanted : 100;
  return with_thousands(frames_done) + " of " + with_thousands(frames_wanted) +
         " frames written (" + std::to_string(percent) + "%)";
}

void ProgressLine::update(long frames_done, long frames_wanted, Clock::time_point now) {
  // last_shown_ counts only once a line has been shown.
  if (!enabled_ || now - started_ < quiet_for || (shown_ && now - last_shown_ < shown_every)) {
    return;
  }
  // Back to the start of the line, the text, the rest of the line cleared.
  write_all(fd_, "\rkestra1-capture: " + text(frames_done, frames_wanted) + "\x1b[K");
  shown_ = true;
  last_shown_ = now;
}

void ProgressLine::finish() {
  if (shown_) {
    write_all(fd_, "\r\x1b[K");
    shown_ = false;
  }
}

}  // namespace machine::capture
