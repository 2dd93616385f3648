/*
 * Buffers an output's bytes into a temporary file and renames it over the target in commit(), so
 * an abandoned output leaves the target as it was. The first write error is kept in write_errno_;
 * later writes then return false and commit() reports it.
 */
#include "machine/capture/output_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "machine/capture/picture_files.h"

namespace machine {

namespace {
constexpr std::size_t buffer_bytes = 1 << 16;
}

OutputSink::~OutputSink() {
  discard();
}

bool OutputSink::open(const std::string& target, std::string* error) {
  target_ = target;
  temporary_path_ = temporary_path_for(target);
  descriptor_ = ::open(temporary_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor_ < 0) {
    *error = "cannot create " + temporary_path_ + ": " + std::strerror(errno);
    return false;
  }
  buffer_.reserve(buffer_bytes);
  return true;
}

// Flushes first when the new bytes would not fit: 60,000 held plus 10,000 new exceeds 65,536, so
// the 60,000 go out and 10,000 remain. A block larger than the buffer is appended whole and
// flushed at once.
bool OutputSink::write(const void* bytes, std::size_t size) {
  if (write_errno_ != 0) {
    return false;
  }
  const auto* from = static_cast<const unsigned char*>(bytes);
  if (buffer_.size() + size > buffer_bytes && !flush()) {
    return false;
  }
  buffer_.insert(buffer_.end(), from, from + size);
  return buffer_.size() < buffer_bytes || flush();
}

// A short write advances done, and an interrupted one leaves it for another try. The buffer is
// emptied even on failure.
bool OutputSink::flush() {
  std::size_t done = 0;
  while (write_errno_ == 0 && done < buffer_.size()) {
    const ssize_t written = ::write(descriptor_, buffer_.data() + done, buffer_.size() - done);
    if (written < 0 && errno != EINTR) {
      write_errno_ = errno;
    } else if (written > 0) {
      done += static_cast<std::size_t>(written);
    }
  }
  buffer_.clear();
  return write_errno_ == 0;
}

bool OutputSink::commit(std::string* error) {
  const bool flushed = flush();
  // Closes even when the flush failed; the message then uses the kept error, as closing may change
  // errno.
  const bool closed = ::close(descriptor_) == 0;
  descriptor_ = -1;
  if (!flushed || !closed) {
    *error = "cannot write " + target_ + ": " + std::strerror(flushed ? errno : write_errno_);
    discard();
    return false;
  }
  if (std::rename(temporary_path_.c_str(), target_.c_str()) != 0) {
    *error = "cannot write " + target_ + ": " + std::strerror(errno);
    discard();
    return false;
  }
  // With the path empty, the destructor's discard() leaves the finished file alone.
  temporary_path_.clear();
  return true;
}

// Each step resets what it released, so a second call does nothing.
void OutputSink::discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporary_path_.empty()) {
    std::remove(temporary_path_.c_str());
    temporary_path_.clear();
  }
}

}  // namespace machine
