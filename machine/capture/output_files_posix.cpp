#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "machine/capture/output_files.h"

namespace machine::output_files {

const std::string_view folder_separators = "/";

// Opened here rather than by the libraries, which would make the file
// private to its owner instead of following the umask like any other output.
int create(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool replace(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

long process_id() {
  return static_cast<long>(::getpid());
}

}  // namespace machine::output_files
