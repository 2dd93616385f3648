/*
 * Output goes into a temporary file beside its target and commit() renames it over the target, so
 * an existing file stays whole until the new one is complete. open() picks the route: standard
 * output, a FIFO or a character device is written directly, with no temporary path and no slot.
 * write() gathers bytes and flush() passes them on; a failed write stays in write_errno_ and makes
 * later calls fail until the next open(). open() also enters the temporary path in a process-wide
 * slot table, from which the signal handler removes files when the run is cut short.
 */
#include "machine/capture/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace machine::capture {

namespace {

// The temporary files a signal must remove, in storage the handler can read
// without allocating or locking. A slot is claimed by one thread, filled,
// then armed; the handler only reads armed slots.
constexpr int slot_free = 0;
// The path of a claimed slot may be half copied, so the handler must pass it by.
constexpr int slot_claimed = 1;
constexpr int slot_armed = 2;

struct TemporarySlot {
  std::atomic<int> state{slot_free};
  char path[PATH_MAX]{};
};

// Enough for every format writing in parallel, each with a few files open.
std::array<TemporarySlot, 64> temporary_slots;

// A lock inside the atomic could be held by the very thread the signal interrupted, and the
// handler would then wait for ever.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// Returns the slot's index, or -1 when the path and its terminator do not fit or no slot is free;
// open() then refuses the file rather than create one that no signal would remove.
int claim_slot(const std::string& path) {
  if (path.size() >= PATH_MAX) {
    return -1;
  }
  for (int i = 0; i < static_cast<int>(temporary_slots.size()); ++i) {
    TemporarySlot& slot = temporary_slots[i];
    int expected = slot_free;
    // The exchange tests and takes the slot in one step, so two threads cannot both get it. A
    // failed exchange overwrites expected, which is why it is set anew for each slot.
    if (slot.state.compare_exchange_strong(expected, slot_claimed)) {
      std::memcpy(slot.path, path.c_str(), path.size() + 1);
      slot.state.store(slot_armed);
      return i;
    }
  }
  return -1;
}

void release_slot(int index) {
  if (index >= 0) {
    temporary_slots[index].state.store(slot_free);
  }
}

// Only async-signal-safe calls such as unlink and _exit may be made here, so no destructor runs
// and no buffer is flushed. The exit status follows the shell's custom: SIGINT, number 2, gives
// 130.
extern "C" void remove_temporaries_and_end(int signal_number) {
  for (TemporarySlot& slot : temporary_slots) {
    if (slot.state.load() == slot_armed) {
      ::unlink(slot.path);
    }
  }
  ::_exit(128 + signal_number);
}

std::atomic<long> next_serial{0};

// Keeps the slash, so a name can be appended directly: "a/b.png" gives "a/" and "b.png" gives an
// empty string.
std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string system_error(const std::string& what, int error_number) {
  return what + ": " + std::strerror(error_number);
}

// A threshold for flushing, not a ceiling: a larger write joins the buffer whole and is flushed
// afterwards.
constexpr std::size_t buffer_bytes = 64 * 1024;
// As the kernel counts them (SYMLOOP_MAX on Linux).
constexpr int most_links_followed = 40;

}  // namespace

// For "out/a.png", process 123 and serial 4 the result is "out/.a.png.123.4.tmp". It stays in the
// target's folder because rename() cannot move a file to another file system.
std::string temporary_path_for(const std::string& path, long serial) {
  const std::string folder = folder_of(path);
  const std::string name = path.substr(folder.size());
  // Built by appending: g++ 12 at -O3 warns falsely on "." + std::string.
  std::string suffix = ".";
  suffix += std::to_string(::getpid());
  suffix += '.';
  suffix += std::to_string(serial);
  suffix += ".tmp";
  long name_max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (name_max <= 0) {
    name_max = NAME_MAX;
  }
  // "." + name + suffix must fit; the name is only there to say whose it is.
  const long room = name_max - 1 - static_cast<long>(suffix.size());
  // With a limit of 255 and the 10-byte suffix ".123.4.tmp", up to 244 bytes of the name are kept.
  // Only the name is cut, never the suffix that makes the path unique.
  const std::size_t kept = room > 0 ? std::min(name.size(), static_cast<std::size_t>(room)) : 0;
  std::string temporary = folder;
  temporary += '.';
  temporary.append(name, 0, kept);
  temporary += suffix;
  return temporary;
}

// Resolves a link in the last part of the path, since rename() would replace the link itself and
// not the file it points to.
bool follow_links(const std::string& path, std::string* final_path, std::string* error) {
  std::string current = path;
  for (int followed = 0; followed <= most_links_followed; ++followed) {
    struct stat info {};
    // A path that lstat cannot find also ends the search, so a dangling link yields the name of
    // the file to create. Other lstat failures are left for the stat in open() to report.
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *final_path = current;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), link, sizeof link - 1);
    if (length < 0) {
      *error = system_error("cannot follow " + path, errno);
      return false;
    }
    const std::string_view pointee(link, static_cast<std::size_t>(length));
    if (pointee.starts_with('/')) {
      current = pointee;
    } else {
      // A relative link counts from the folder that holds it: "a/l" pointing to "b.png" gives
      // "a/b.png".
      current = folder_of(current).append(pointee);
    }
  }
  *error = system_error("cannot follow " + path, ELOOP);
  return false;
}

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& target, std::string* error) {
  discard();
  target_ = target;
  write_errno_ = 0;
  buffer_.clear();
  if (target == "-") {
    if (::isatty(STDOUT_FILENO) == 1) {
      *error = "will not write a picture to the terminal: redirect standard output or name a file";
      return false;
    }
    final_path_ = target;
    descriptor_ = STDOUT_FILENO;
    // Not owned, so neither commit() nor discard() closes standard output.
    owns_descriptor_ = false;
    return true;
  }
  if (!follow_links(target, &final_path_, error)) {
    return false;
  }
  struct stat info {};
  if (::stat(final_path_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      *error = "cannot write " + target + ": it is a folder";
      return false;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
      // Blocks until a FIFO has a reader, as any writer to it does.
      descriptor_ = ::open(final_path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (descriptor_ < 0) {
        *error = system_error("cannot write " + target, errno);
        return false;
      }
      owns_descriptor_ = true;
      return true;
    }
    if (!S_ISREG(info.st_mode)) {
      *error = "cannot write " + target + ": not a file, a FIFO or a character device";
      return false;
    }
  } else if (errno != ENOENT) {
    *error = system_error("cannot write " + target, errno);
    return false;
  } else {
    const std::string folder = folder_of(final_path_);
    struct stat folder_info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &folder_info) != 0) {
      *error = system_error("cannot write " + target + ": folder " + folder, errno);
      return false;
    }
    if (!S_ISDIR(folder_info.st_mode)) {
      *error = "cannot write " + target + ": " + folder + " is not a folder";
      return false;
    }
  }
  // Another file of this name (left by an earlier process of the same id)
  // is never opened: the next serial is tried.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporary = temporary_path_for(final_path_, next_serial++);
    // The slot is armed before the file exists, so no signal can leave it.
    slot_ = claim_slot(temporary);
    if (slot_ < 0) {
      *error = "cannot write " + target + ": too many files open at once";
      return false;
    }
    // 0666 and the umask, like any other file the user makes.
    descriptor_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) {
      temporary_path_ = temporary;
      owns_descriptor_ = true;
      return true;
    }
    // Saved before another call can change errno. The failed open made no file, so the slot is
    // given back, and only a name already taken is worth another serial.
    const int open_errno = errno;
    release_slot(slot_);
    slot_ = -1;
    if (open_errno != EEXIST) {
      *error = system_error("cannot create a file beside " + target, open_errno);
      return false;
    }
  }
  *error = system_error("cannot create a file beside " + target, EEXIST);
  return false;
}

// True means the bytes were accepted, not that they reached the file: an error may first show at a
// later flush or in commit().
bool OutputFile::write(const void* bytes, std::size_t size) {
  if (write_errno_ != 0 || descriptor_ < 0) {
    return false;
  }
  const auto* first = static_cast<const unsigned char*>(bytes);
  buffer_.insert(buffer_.end(), first, first + size);
  return buffer_.size() < buffer_bytes || flush();
}

bool OutputFile::flush() {
  if (write_errno_ != 0 || descriptor_ < 0) {
    return false;
  }
  std::size_t done = 0;
  // The system may take only part of the bytes, so each turn goes on from where the last one
  // stopped.
  while (done < buffer_.size()) {
    const ssize_t written = ::write(descriptor_, buffer_.data() + done, buffer_.size() - done);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      write_errno_ = errno;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  buffer_.clear();
  return true;
}

std::string OutputFile::write_error() const {
  return write_errno_ == 0 ? std::string() : system_error("cannot write " + target_, write_errno_);
}

bool OutputFile::commit(std::string* error) {
  bool ok = flush();
  // close() can be the first to report lost data, so it comes before the rename. It runs even
  // after a failed flush, but then the earlier error is kept.
  if (owns_descriptor_ && ::close(descriptor_) != 0 && ok) {
    write_errno_ = errno;
    ok = false;
  }
  // Cleared whatever close() returned, so that discard() cannot close the same number again after
  // another thread has been given it.
  descriptor_ = -1;
  owns_descriptor_ = false;
  if (ok && !temporary_path_.empty() &&
      ::rename(temporary_path_.c_str(), final_path_.c_str()) != 0) {
    write_errno_ = errno;
    ok = false;
  }
  if (!ok) {
    *error = system_error("cannot write " + target_, write_errno_ != 0 ? write_errno_ : EIO);
    discard();
    return false;
  }
  // The file now bears its final name; with the path cleared, the destructor's discard() leaves it
  // alone.
  temporary_path_.clear();
  release_slot(slot_);
  slot_ = -1;
  return true;
}

// Can be called repeatedly and on an object that was never opened. It leaves write_errno_ alone,
// so write_error() still gives the reason afterwards.
void OutputFile::discard() {
  if (owns_descriptor_ && descriptor_ >= 0) {
    ::close(descriptor_);
  }
  descriptor_ = -1;
  owns_descriptor_ = false;
  if (!temporary_path_.empty()) {
    ::unlink(temporary_path_.c_str());
    temporary_path_.clear();
  }
  // Released only after the unlink, so a signal arriving in between still finds the path.
  release_slot(slot_);
  slot_ = -1;
  buffer_.clear();
}

void OutputFile::clean_up_on_signals() {
  struct sigaction handler {};
  handler.sa_handler = remove_temporaries_and_end;
  sigemptyset(&handler.sa_mask);
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&handler.sa_mask, number);
  }
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction found {};
    ::sigaction(number, nullptr, &found);
    // A signal already ignored stays ignored, as SIGHUP does under nohup.
    if (found.sa_handler != SIG_IGN) {
      ::sigaction(number, &handler, nullptr);
    }
  }
}

bool check_output_folder(const std::string& folder, std::string* error) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    *error = system_error("cannot use folder " + folder, errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = "cannot use folder " + folder + ": not a folder";
    return false;
  }
  // Trying a file is the only test that holds for every user, root included.
  const std::string probe = temporary_path_for(folder + "/probe", next_serial++);
  // O_EXCL makes the probe fail on an existing file instead of truncating it.
  const int descriptor = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    *error = system_error("cannot write to folder " + folder, errno);
    return false;
  }
  ::close(descriptor);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace machine::capture
