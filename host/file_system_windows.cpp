#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "host/file_system.h"

namespace host::file_system {

const char* const folder_separators = "/\\";

// "C:\x", "C:/x", "\\server\share", "\x": anything not relative to the
// current folder.
bool is_absolute(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') {
    return true;
  }
  return !path.empty() && (path.front() == '/' || path.front() == '\\');
}

// Windows resolves its links itself when a file is opened; a rename over
// a link replaces the link, which is why the target is taken as it stands.
LinkRead read_link(const std::string& /*path*/, std::string* /*pointee*/) {
  return LinkRead::not_a_link;
}

Kind kind_of(const std::string& path) {
  // The C library's stat finds no folder named with a separator at its end.
  std::string name = path;
  while (name.size() > 1 && (name.back() == '/' || name.back() == '\\') &&
         name[name.size() - 2] != ':') {
    name.pop_back();
  }
  struct _stat64 info {};
  if (::_stat64(name.c_str(), &info) != 0) {
    return errno == ENOENT ? Kind::missing : Kind::unknown;
  }
  if ((info.st_mode & _S_IFMT) == _S_IFREG) {
    return Kind::regular;
  }
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) {
    return Kind::folder;
  }
  // NUL, CON and pipes.
  if ((info.st_mode & _S_IFMT) == _S_IFCHR || (info.st_mode & _S_IFMT) == _S_IFIFO) {
    return Kind::stream;
  }
  return Kind::other;
}

// The console, not merely a character device: NUL is one too.
bool standard_output_is_terminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// Text mode would turn every 0Ah byte of a picture into 0Dh 0Ah.
int standard_output() {
  ::_setmode(1, _O_BINARY);
  return 1;
}

int open_stream(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
}

int create_new(const std::string& path) {
  return ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

long write_some(int descriptor, const void* bytes, std::size_t size) {
  constexpr std::size_t largest_write = 1U << 30;
  return ::_write(descriptor, bytes,
                  static_cast<unsigned>(size < largest_write ? size : largest_write));
}

int close_descriptor(int descriptor) {
  return ::_close(descriptor);
}

// The C library's rename will not replace an existing file here.
bool replace(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  switch (::GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
      break;
  }
  return false;
}

void remove_file(const char* path) {
  ::_unlink(path);
}

namespace {
// A handle that reads nothing, only what the file is; folders too.
bool identify_handle(HANDLE handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION information{};
  const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
  if (known) {
    *id = FileId{information.dwVolumeSerialNumber,
                 (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                     information.nFileIndexLow};
  }
  return known;
}

int errno_of_last_error() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EACCES;
    default:
      return EIO;
  }
}
}  // namespace

bool identify(const std::string& path, FileId* id) {
  const HANDLE handle =
      ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errno_of_last_error();
    return false;
  }
  const bool known = identify_handle(handle, id);
  ::CloseHandle(handle);
  if (!known) {
    errno = EIO;
  }
  return known;
}

bool identify_standard_output(FileId* id) {
  if (!identify_handle(::GetStdHandle(STD_OUTPUT_HANDLE), id)) {
    errno = EIO;
    return false;
  }
  return true;
}

bool identify_own_program(FileId* id) {
  char path[MAX_PATH + 1] = {};
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    errno = EIO;
    return false;
  }
  return identify(path, id);
}

// A new file takes its folder's access rules, as the one it replaces did:
// there are no mode bits to carry over.
void take_permissions_of(const std::string& /*path*/, int /*descriptor*/) {}

bool make_folder(const std::string& path) {
  return ::_mkdir(path.c_str()) == 0;
}

void remove_empty_folder(const std::string& path) {
  ::_rmdir(path.c_str());
}

long process_id() {
  return static_cast<long>(::GetCurrentProcessId());
}

// NTFS, FAT32's long names and exFAT alike.
long longest_name(const std::string& /*folder*/) {
  return 255;
}

}  // namespace host::file_system
