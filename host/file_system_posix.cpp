#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/file_system.h"

namespace host::file_system {

const char* const folder_separators = "/";

bool is_absolute(std::string_view path) {
  return path.starts_with('/');
}

LinkRead read_link(const std::string& path, std::string* pointee) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
    return LinkRead::not_a_link;
  }
  char link[PATH_MAX];
  const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
  if (length < 0) {
    return LinkRead::failed;
  }
  pointee->assign(link, static_cast<std::size_t>(length));
  return LinkRead::link;
}

Kind kind_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? Kind::missing : Kind::unknown;
  }
  if (S_ISREG(info.st_mode)) {
    return Kind::regular;
  }
  if (S_ISDIR(info.st_mode)) {
    return Kind::folder;
  }
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    return Kind::stream;
  }
  return Kind::other;
}

bool standard_output_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

int standard_output() {
  return STDOUT_FILENO;
}

int open_stream(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
}

// 0666 and the umask, like any other file the user makes.
int create_new(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long write_some(int descriptor, const void* bytes, std::size_t size) {
  return static_cast<long>(::write(descriptor, bytes, size));
}

int close_descriptor(int descriptor) {
  return ::close(descriptor);
}

bool replace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void remove_file(const char* path) {
  ::unlink(path);
}

namespace {
FileId id_of(const struct stat& info) {
  return FileId{static_cast<unsigned long long>(info.st_dev),
                static_cast<unsigned long long>(info.st_ino)};
}
}  // namespace

bool identify(const std::string& path, FileId* id) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return false;
  }
  *id = id_of(info);
  return true;
}

bool identify_standard_output(FileId* id) {
  struct stat info {};
  if (::fstat(STDOUT_FILENO, &info) != 0) {
    return false;
  }
  *id = id_of(info);
  return true;
}

// Linux names it in /proc, qemu's user-mode emulator too.
bool identify_own_program(FileId* id) {
  return identify("/proc/self/exe", id);
}

// The owner first: changing it clears the set-id bits, which a picture
// never needs anyway, so only the read, write and execute bits are taken.
// Only root may give a file away; a user may still give it one of their
// own groups.
void take_permissions_of(const std::string& path, int descriptor) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return;
  }
  if (::fchown(descriptor, info.st_uid, info.st_gid) != 0 &&
      ::fchown(descriptor, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // The new file stays in the process's own group.
  }
  if (::fchmod(descriptor, info.st_mode & 0777) != 0) {
    // It keeps the permissions it was made with, the umask's.
  }
}

// 0777 and the umask, like any folder the user makes.
bool make_folder(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

void remove_empty_folder(const std::string& path) {
  ::rmdir(path.c_str());
}

long process_id() {
  return static_cast<long>(::getpid());
}

long longest_name(const std::string& folder) {
  const long name_max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return name_max > 0 ? name_max : NAME_MAX;
}

}  // namespace host::file_system
