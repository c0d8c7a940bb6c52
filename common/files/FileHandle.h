// A C stream held in a shared pointer that closes it when the last copy goes, so readers
// and writers can return early on any failure without leaking the stream.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

using FileHandle = std::shared_ptr<FILE>;

// Opens a path (Windows-style relative paths resolve against the program folder) with a
// C stream mode such as "rb", "wb", "r+b" or "w+b". Null when the open failed.
FileHandle OpenFileHandle(std::wstring_view path, std::wstring_view mode);

// Creates a file that does not exist yet and opens it for reading and writing ("w+b"); the
// file is its owner's alone. Any existing name fails (errno EEXIST), a symbolic link too: a
// link another user planted in a shared folder never leads the write to a file of its
// choosing. Keep the handle for every later write instead of opening the name again.
FileHandle CreateNewFileHandle(std::wstring_view path);

// Opens a file for reading ("rb") only when it is a regular file, never through a link
// (errno ELOOP), as OpenFileHandle does. The open never waits: a FIFO without a writer, a
// device or a folder fails at once (errno EINVAL, or EISDIR for a folder) instead of holding
// the caller.
FileHandle OpenRegularFileHandle(std::wstring_view path);
