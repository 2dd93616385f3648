// Where one output's bytes go: a temporary file beside the target, renamed
// over it once complete, removed otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace machine {

class OutputSink {
 public:
  OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;
  ~OutputSink();  // discard() unless committed

  bool open(const std::string& target, std::string* error);
  // Buffered; false once anything failed, the reason kept for commit().
  bool write(const void* bytes, std::size_t size);
  // Writes out the buffer; the descriptor then holds every byte so far.
  bool flush();
  bool commit(std::string* error);
  void discard();

  [[nodiscard]] int descriptor() const { return descriptor_; }
  [[nodiscard]] bool seekable() const { return true; }
  [[nodiscard]] const std::string& target() const { return target_; }

 private:
  std::string target_;
  std::string temporary_path_;
  int descriptor_ = -1;
  int write_errno_ = 0;
  std::vector<unsigned char> buffer_;
};

}  // namespace machine
