#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "machine/capture/output_files.h"

namespace machine::output_files {

const std::string_view folder_separators = "/\\";

// Binary: a text-mode descriptor would turn every 0Ah byte of a picture
// into 0Dh 0Ah.
int create(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

// The C library's rename will not replace an existing file here.
bool replace(const std::string& from, const std::string& to) {
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  errno = ::GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  return false;
}

long process_id() {
  return static_cast<long>(::GetCurrentProcessId());
}

}  // namespace machine::output_files
