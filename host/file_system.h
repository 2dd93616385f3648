// What the capture tool's output files need of the host's file system, one
// implementation per kind of host (file_system_posix.cpp,
// file_system_windows.cpp). Descriptors are the C library's; every file is
// binary. The rules built on these (where a target's bytes go, links
// followed, temporary names) are the capture tool's own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::file_system {

// What a path names, its links followed.
enum class Kind {
  missing,  // nothing of that name (errno ENOENT)
  regular,
  folder,
  stream,   // a FIFO or a character device: written in order only
  other,    // a block device, a socket
  unknown,  // it could not be told; errno says why
};
Kind kind_of(const std::string& path);

// The characters that end a folder name in a path.
extern const char* const folder_separators;
// Whether a path starts from a root rather than from the current folder.
bool is_absolute(std::string_view path);

enum class LinkRead {
  not_a_link,  // or nothing of that name: either way there is nothing to follow
  link,        // *pointee holds what it points to, as written in the link
  failed,      // a link that could not be read; errno says why
};
// Where the host resolves links itself when a file is opened, nothing is a
// link here.
LinkRead read_link(const std::string& path, std::string* pointee);

bool standard_output_is_terminal();
// Standard output, put in binary mode where the host has a text mode.
int standard_output();

// An existing FIFO or device, for writing; -1 with errno.
int open_stream(const std::string& path);
// A new file that must not exist yet, open for reading and writing, with the
// permissions the host gives new files, not inherited by child processes;
// -1 with errno (EEXIST when it exists).
int create_new(const std::string& path);
// write(2) as the host has it; -1 with errno.
long write_some(int descriptor, const void* bytes, std::size_t size);
int close_descriptor(int descriptor);
// Moves a finished file over its target, replacing a file there; false
// with errno.
bool replace(const std::string& from, const std::string& to);
void remove_file(const char* path);

// A file as its file system knows it, whatever name reaches it: two names
// of one file (links, "./x", a redirected standard output) give one id.
struct FileId {
  unsigned long long device = 0;
  unsigned long long file = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};
// The file a path names, its links followed; false with errno (ENOENT
// when there is none).
bool identify(const std::string& path, FileId* id);
bool identify_standard_output(FileId* id);
// The program this process runs, so that it is never written over.
bool identify_own_program(FileId* id);

// Gives the new file open as descriptor the permissions of the file at
// path that it is to replace, and its owner and group where this process
// may set them; a failure leaves the new file as the host made it.
void take_permissions_of(const std::string& path, int descriptor);
// A folder, with the permissions the host gives new folders; false with errno.
bool make_folder(const std::string& path);
// Removes a folder if it is empty; harmless otherwise.
void remove_empty_folder(const std::string& path);

// The id of this process, to tell its temporary files from another's.
long process_id();
// The longest file name the folder takes.
long longest_name(const std::string& folder);

}  // namespace host::file_system
