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
