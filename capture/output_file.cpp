/*
 * Sends bytes to a target either straight through or by way of a temporary file renamed into
 * place. open() follows links, sorts the target by kind and, for a regular or missing file, arms a
 * signal slot and creates the temporary; write() gathers bytes that flush() sends on, and commit()
 * or discard() ends the job. The slots are shared by the OutputFile objects and the signal
 * handler, so their states are atomic. check_output_folder() and identify_target() examine a
 * target beforehand with the same path helpers.
 */
#include "capture/output_file.h"

#include <limits.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/file_system.h"
#include "host/host_signals.h"

namespace capture {

namespace {

// The temporary files a signal must remove, in storage the handler can read
// without allocating or locking. A slot is claimed by one thread, filled,
// then armed; the handler only reads armed slots.
constexpr int slot_free = 0;
constexpr int slot_claimed = 1;
constexpr int slot_armed = 2;

struct TemporarySlot {
  std::atomic<int> state{slot_free};
  char path[PATH_MAX]{};
};

// Enough for every format writing in parallel, each with a few files open.
std::array<TemporarySlot, 64> temporary_slots;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// Returns the index of an armed slot holding path, or -1 when the path with its closing null does
// not fit or no slot is free. The exchange lets just one thread win a free slot; the handler skips
// it while it is claimed, and so does not read a half-copied path.
int claim_slot(const std::string& path) {
  if (path.size() >= PATH_MAX) {
    return -1;
  }
  for (int i = 0; i < static_cast<int>(temporary_slots.size()); ++i) {
    TemporarySlot& slot = temporary_slots[i];
    int expected = slot_free;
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

// Called from a signal handler: reads and unlinks only.
void remove_temporaries() {
  for (TemporarySlot& slot : temporary_slots) {
    if (slot.state.load() == slot_armed) {
      host::file_system::remove_file(slot.path);
    }
  }
}

// Shared by all threads, so two files opened at once in this process get different temporary
// names.
std::atomic<long> next_serial{0};

}  // namespace

std::string folder_of(const std::string& path) {
  // The separator is kept so that folder plus name gives the path back: "a/b.gif" gives "a/". A
  // bare "b.gif" gives an empty string, which callers turn into "." where they need a real folder.
  const std::size_t slash = path.find_last_of(host::file_system::folder_separators);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {
// As the kernel counts them (SYMLOOP_MAX on Linux).
constexpr int most_links_followed = 40;
}  // namespace

bool follow_links(const std::string& path, std::string* final_path, std::string* error) {
  std::string current = path;
  // The bound allows 41 reads: 40 links and then the target itself. A loop of links uses them up
  // and ends in ELOOP below.
  for (int followed = 0; followed <= most_links_followed; ++followed) {
    std::string pointee;
    switch (host::file_system::read_link(current, &pointee)) {
      case host::file_system::LinkRead::not_a_link:
        *final_path = current;
        return true;
      case host::file_system::LinkRead::failed:
        *error = "cannot follow " + path + ": " + std::strerror(errno);
        return false;
      case host::file_system::LinkRead::link:
        // A relative pointee counts from the link's own folder: "a/link" holding "../b" becomes
        // "a/../b".
        current = host::file_system::is_absolute(pointee) ? pointee : folder_of(current) + pointee;
        break;
    }
  }
  *error = "cannot follow " + path + ": " + std::strerror(ELOOP);
  return false;
}

namespace {

std::string system_error(const std::string& what, int error_number) {
  return what + ": " + std::strerror(error_number);
}

constexpr std::size_t buffer_bytes = 64 * 1024;

}  // namespace

std::string temporary_path_for(const std::string& path, long serial) {
  const std::string folder = folder_of(path);
  const std::string name = path.substr(folder.size());
  // Built by appending: g++ 12 at -O3 warns falsely on "." + std::string.
  std::string suffix = ".";
  suffix += std::to_string(host::file_system::process_id());
  suffix += '.';
  suffix += std::to_string(serial);
  suffix += ".tmp";
  // For "out/a.gif", process 42 and serial 3 the suffix is ".42.3.tmp", 9 characters. A limit of
  // 255 then leaves 245 for the name, and the result is "out/.a.gif.42.3.tmp". Only the name is
  // cut, since the suffix is what makes the result unique.
  const long name_max = host::file_system::longest_name(folder);
  // "." + name + suffix must fit; the name is only there to say whose it is.
  const long room = name_max - 1 - static_cast<long>(suffix.size());
  const std::size_t kept = room > 0 ? std::min(name.size(), static_cast<std::size_t>(room)) : 0;
  std::string temporary = folder;
  temporary += '.';
  temporary.append(name, 0, kept);
  temporary += suffix;
  return temporary;
}

OutputFile::~OutputFile() {
  discard();
}

bool OutputFile::open(const std::string& target, std::string* error) {
  // An object can be opened again: whatever an earlier open() left uncommitted is dropped first.
  discard();
  target_ = target;
  write_errno_ = 0;
  buffer_.clear();
  if (target == "-") {
    if (host::file_system::standard_output_is_terminal()) {
      *error = "will not write a picture to the terminal: redirect standard output or name a file";
      return false;
    }
    final_path_ = target;
    descriptor_ = host::file_system::standard_output();
    // Not owned, so commit() and discard() leave standard output open.
    owns_descriptor_ = false;
    return true;
  }
  if (!follow_links(target, &final_path_, error)) {
    return false;
  }
  const host::file_system::Kind kind = host::file_system::kind_of(final_path_);
  switch (kind) {
    case host::file_system::Kind::folder:
      *error = "cannot write " + target + ": it is a folder";
      return false;
    case host::file_system::Kind::stream:
      // Blocks until a FIFO has a reader, as any writer to it does.
      descriptor_ = host::file_system::open_stream(final_path_);
      if (descriptor_ < 0) {
        *error = system_error("cannot write " + target, errno);
        return false;
      }
      owns_descriptor_ = true;
      return true;
    case host::file_system::Kind::other:
      *error = "cannot write " + target + ": not a file, a FIFO or a character device";
      return false;
    case host::file_system::Kind::unknown:
      *error = system_error("cannot write " + target, errno);
      return false;
    case host::file_system::Kind::missing: {
      const std::string folder = folder_of(final_path_);
      const auto folder_kind = host::file_system::kind_of(folder.empty() ? "." : folder);
      if (folder_kind == host::file_system::Kind::missing ||
          folder_kind == host::file_system::Kind::unknown) {
        *error = system_error("cannot write " + target + ": folder " + folder, errno);
        return false;
      }
      if (folder_kind != host::file_system::Kind::folder) {
        *error = "cannot write " + target + ": " + folder + " is not a folder";
        return false;
      }
      break;
    }
    case host::file_system::Kind::regular:
      break;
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
    descriptor_ = host::file_system::create_new(temporary);
    if (descriptor_ >= 0) {
      temporary_path_ = temporary;
      owns_descriptor_ = true;
      // Done before any byte is written, so the rename does not put a file with other permissions
      // in the target's place.
      if (kind == host::file_system::Kind::regular) {
        host::file_system::take_permissions_of(final_path_, descriptor_);
      }
      return true;
    }
    // Saved at once, since later calls may overwrite errno. Only EEXIST leads to another serial.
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

// True may mean no more than buffered: 65,535 gathered bytes stay in memory, and one more sends
// them all. A device error can therefore show up in a later write(), in flush() or in commit().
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
  // A write may take fewer bytes than offered, so done moves on and the rest is offered again.
  // EINTR is retried. Any other error stays in write_errno_, which blocks further writes until the
  // next open(), so the uncleared buffer is not sent twice.
  while (done < buffer_.size()) {
    const long written =
        host::file_system::write_some(descriptor_, buffer_.data() + done, buffer_.size() - done);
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
  // ok is tested last so that an owned descriptor is closed even after a failed flush; a close
  // error counts only when nothing failed before it. Closing comes before the rename, so an error
  // here still leaves the old target in place.
  if (owns_descriptor_ && host::file_system::close_descriptor(descriptor_) != 0 && ok) {
    write_errno_ = errno;
    ok = false;
  }
  // Cleared so that discard() cannot close the same number again, when another thread may have
  // been given it.
  descriptor_ = -1;
  owns_descriptor_ = false;
  if (ok && !temporary_path_.empty() && !host::file_system::replace(temporary_path_, final_path_)) {
    write_errno_ = errno;
    ok = false;
  }
  if (!ok) {
    *error = system_error("cannot write " + target_, write_errno_ != 0 ? write_errno_ : EIO);
    discard();
    return false;
  }
  // The name is emptied so that the destructor's discard() has nothing to remove. The slot is
  // released only after the rename: until then a signal must still find the temporary.
  temporary_path_.clear();
  release_slot(slot_);
  slot_ = -1;
  return true;
}

void OutputFile::discard() {
  if (owns_descriptor_ && descriptor_ >= 0) {
    host::file_system::close_descriptor(descriptor_);
  }
  descriptor_ = -1;
  owns_descriptor_ = false;
  // The file goes before its slot is released; the other way round, a signal in between would
  // leave it behind.
  if (!temporary_path_.empty()) {
    host::file_system::remove_file(temporary_path_.c_str());
    temporary_path_.clear();
  }
  release_slot(slot_);
  slot_ = -1;
  buffer_.clear();
}

void OutputFile::clean_up_on_signals() {
  host::HostSignals::end_at_once(&temporary_slots, remove_temporaries);
}

bool check_output_folder(const std::string& folder, bool* made, std::string* error) {
  *made = false;
  switch (host::file_system::kind_of(folder)) {
    case host::file_system::Kind::folder:
      break;
    case host::file_system::Kind::missing: {
      std::string parent = folder;
      // Trailing separators go first: "out/pics/" becomes "out/pics", whose folder is "out/". With
      // them left on, folder_of() would return the missing folder itself.
      while (parent.size() > 1 &&
             std::strchr(host::file_system::folder_separators, parent.back()) != nullptr) {
        parent.pop_back();
      }
      parent = folder_of(parent);
      if (host::file_system::kind_of(parent.empty() ? "." : parent) !=
          host::file_system::Kind::folder) {
        *error =
            "cannot use folder " + folder + ": neither it nor the folder it would be in exists";
        return false;
      }
      if (!host::file_system::make_folder(folder)) {
        *error = system_error("cannot make folder " + folder, errno);
        return false;
      }
      *made = true;
      break;
    }
    case host::file_system::Kind::unknown:
      *error = system_error("cannot use folder " + folder, errno);
      return false;
    default:
      *error = "cannot use folder " + folder + ": not a folder";
      return false;
  }
  // Trying a file is the only test that holds for every user, root included.
  const std::string probe = temporary_path_for(folder + "/probe", next_serial++);
  const int descriptor = host::file_system::create_new(probe);
  if (descriptor < 0) {
    *error = system_error("cannot write to folder " + folder, errno);
    if (*made) {
      host::file_system::remove_empty_folder(folder);
      *made = false;
    }
    return false;
  }
  host::file_system::close_descriptor(descriptor);
  host::file_system::remove_file(probe.c_str());
  return true;
}

bool TargetIdentity::same_as(const TargetIdentity& other) const {
  // File ids decide for existing targets. For missing ones the folder's id and the name do, so "x"
  // and "./x" match before either is made.
  if (exists != other.exists) {
    return false;
  }
  return exists ? file == other.file : folder == other.folder && name == other.name;
}

bool identify_target(const std::string& target, TargetIdentity* identity) {
  *identity = TargetIdentity{};
  if (target == "-") {
    identity->exists = host::file_system::identify_standard_output(&identity->file);
    return identity->exists;
  }
  std::string final_path;
  std::string problem;
  if (!follow_links(target, &final_path, &problem)) {
    return false;
  }
  const std::string folder = folder_of(final_path);
  if (!host::file_system::identify(folder.empty() ? "." : folder, &identity->folder)) {
    return false;
  }
  identity->name = final_path.substr(folder.size());
  // A missing file is still a success: exists stays false and same_as() uses folder and name.
  identity->exists = host::file_system::identify(final_path, &identity->file);
  return true;
}

}  // namespace capture
