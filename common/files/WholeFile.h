// Reading a whole settings or language file into memory, refusing what is no such file:
// only a regular file of a sane size is read, through a link only where the caller allows it. A FIFO would hang the
// reader, a link to a device of endless zeros would exhaust memory.
#pragma once

#include "common/files/FolderHandle.h"
#include "common/files/LargeMemory.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

// Settings and language files are a few kilobytes; far beyond that is no such file.
inline constexpr std::uintmax_t kMostTextFileBytes = 4 * 1024 * 1024;

// What tells one state of a file from the next, for a reader that keeps what it read until
// the file changes: a file written anew has another inode, one changed in place another
// size or change time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of whatever the path names now (links followed); none when nothing can be
// found there. Taken before a read, it is never newer than what the read finds.
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// Whether what is read after taking the stamp may be kept until the stamp changes: not when
// the file changed less than two seconds before (the coarsest file system clock), since a
// second change of the same size within the same tick of that clock leaves the stamp as it
// was. Such a file is read again at its next use.
bool IsSettled(const FileStamp& stamp);

struct WholeFile {
    enum class Status { Read, Missing, Refused };
    Status status = Status::Missing;
    std::string bytes;   // the contents when Read
    // The file read, when Read: what a later write must find again under the name.
    std::optional<FileIdentity> identity;
    std::wstring reason; // why not, in words for the log, when Missing or Refused
};

// What an open file holds, read from its start through the descriptor, whatever became of its
// name since; its offset stays where it was.
std::string ReadAllFrom(int fd);

// Whether a read may go through a link. Files the programs write and read back below a
// folder other users may write never do; a file the user names (a signature picture) or the
// programs ship (language files, colour schemes) may.
enum class Links { Refused, Followed };

// Opens the native path for reading without blocking, only when it is a regular file: the
// descriptor (its owner closes it), or -1 with errno ENOENT or ENOTDIR when nothing is there,
// ELOOP for a link where links are refused (reached as Below::Locate reaches it), EISDIR for
// a folder, EINVAL for a FIFO, device or socket, or the open's own error.
int OpenRegularFile(const std::filesystem::path& path, Links links = Links::Refused);

// Opens the native path without blocking and reads it whole. Missing when no file of that
// name exists (nor a folder on the way); Refused, with the reason, for anything that
// exists but cannot be read as a file of at most maxBytes.
WholeFile ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kMostTextFileBytes,
                        Links links = Links::Refused);
// The same, read into the memory of a buffer the caller kept from an earlier read, for a
// reader of large files: memory new to the process costs a page fault for every page. The
// buffer comes back emptied in bytes when the file is not read.
WholeFile ReadWholeFile(const std::filesystem::path& path, std::string buffer,
                        std::uintmax_t maxBytes = kMostTextFileBytes, Links links = Links::Refused);
// The same into a buffer of large memory the caller keeps, for a file that may be of megabytes
// read at a start, whose memory is new to the process: the bytes are in the buffer when Read
// (the result's own stay empty), and the buffer is emptied when not.
WholeFile ReadWholeFile(const std::filesystem::path& path, LargeBytes& buffer,
                        std::uintmax_t maxBytes = kMostTextFileBytes, Links links = Links::Refused);
