// The few file operations of the picture writers that differ between hosts
// (output_files_posix.cpp, output_files_windows.cpp).
#pragma once

#include <string>
#include <string_view>

namespace machine::output_files {

// The characters that end a folder name in a path.
extern const std::string_view folder_separators;

// A new file for writing, binary, not inherited by child processes,
// permissions as the host gives new files; a descriptor, or -1 with errno.
int create(const std::string& path);

// Moves a finished file over its target, replacing a file already there;
// false with errno set.
bool replace(const std::string& from, const std::string& to);

// The id of this process, to tell its temporary files from another's.
long process_id();

}  // namespace machine::output_files
