// One output of the capture tool, whatever its format: where the bytes go,
// decided and checked before the first frame is made, and how they get there
// without harming what the user pointed at.
//
// - "-" is standard output, written straight through (refused when it is a
//   terminal: a picture there is only noise).
// - A symbolic link is followed; what it points to is the target, and the
//   link stays as it is.
// - A regular file, or a name that does not exist yet in an existing folder,
//   is written to a temporary file beside it and renamed over it by commit(),
//   so the target is either untouched or complete. A file replaced keeps its
//   permissions, and its owner and group where the process may set them; a
//   new one has the host's permissions for new files (the umask).
// - A FIFO or a character device (/dev/null, a pipe a player reads) is
//   written straight through and stays what it is.
// - A folder, a missing folder, a block device or a socket is refused.
//
// After clean_up_on_signals(), SIGINT, SIGTERM or SIGHUP removes every
// temporary file still open and ends the process with 128 + the signal's
// number (the process's signals are HostSignals's, which ends it); an
// existing target is left untouched. Opening, writing and
// committing are safe from several threads, each on its own OutputFile.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace capture {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // discard() unless committed

  // Checks the target and opens the way to it; false with *error set (one
  // line naming target), and nothing is left behind.
  bool open(const std::string& target, std::string* error);

  // Buffered; false once anything failed, with the reason kept for commit().
  bool write(const void* bytes, std::size_t size);
  // Writes out the buffer; the descriptor then holds every byte so far.
  bool flush();
  // After a failed write or flush: "cannot write TARGET: reason"; else empty.
  [[nodiscard]] std::string write_error() const;

  // Flushes, closes and, for a temporary file, renames it over the target.
  // false with *error set; the temporary file is then removed.
  bool commit(std::string* error);
  // Gives up: removes the temporary file. Harmless when there is none.
  void discard();

  [[nodiscard]] bool is_open() const { return descriptor_ >= 0; }
  // For a library that writes through a descriptor itself: call flush()
  // first, and never close it.
  [[nodiscard]] int descriptor() const { return descriptor_; }
  // False for standard output, FIFOs and devices: written in order only.
  [[nodiscard]] bool seekable() const { return !temporary_path_.empty(); }
  // When seekable(): the temporary file, made and checked, for a library
  // that opens by name what it writes (and reads back); commit() then puts
  // it in place once the library has closed it.
  [[nodiscard]] const std::string& temporary_path() const { return temporary_path_; }
  // The target as the user named it, for messages.
  [[nodiscard]] const std::string& target() const { return target_; }

  // Takes the process's signals as described above, for the rest of the
  // run. A signal ignored when the process started stays ignored.
  static void clean_up_on_signals();

 private:
  std::string target_;
  std::string final_path_;      // target with its symbolic links followed
  std::string temporary_path_;  // empty when written straight through
  int descriptor_ = -1;
  bool owns_descriptor_ = false;
  int slot_ = -1;  // in the signal handler's list of temporary files
  int write_errno_ = 0;
  std::vector<unsigned char> buffer_;
};

// Checks that folder is a folder and takes new files, by making and
// removing a temporary file there; false with *error set. A folder that
// does not exist yet is made, when the folder it is to be in exists, and
// *made says so.
bool check_output_folder(const std::string& folder, bool* made, std::string* error);

// What a target is on its file system, so that two names of one file are
// told to be one: a link and what it points to, "x" and "./x", a file and
// standard output sent into it. Where the target does not exist yet it is
// the folder it would be made in and its name there.
struct TargetIdentity {
  bool exists = false;
  host::file_system::FileId file;  // when it exists
  host::file_system::FileId folder;
  std::string name;  // in folder, its links followed
  [[nodiscard]] bool same_as(const TargetIdentity& other) const;
};
// False when it cannot be told (a missing folder, a link loop): opening
// the target then says why.
bool identify_target(const std::string& target, TargetIdentity* identity);

// The path a symbolic link chain ends at (path itself when it is no link).
// Relative links count from the folder of the link. False with *error set
// for a loop.
bool follow_links(const std::string& path, std::string* final_path, std::string* error);

// The folder part of a path, with its last separator; empty for a bare name.
std::string folder_of(const std::string& path);

// A temporary name in the same folder as path, so that rename is atomic, and
// short enough for the file system however long the target's name is.
std::string temporary_path_for(const std::string& path, long serial);

}  // namespace capture
