// Reading a whole settings or language file into memory, refusing what is no such file:
// only a regular file (links followed) of a sane size is read. A FIFO would hang the
// reader, a link to a device of endless zeros would exhaust memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Settings and language files are a few kilobytes; far beyond that is no such file.
inline constexpr std::uintmax_t kMostTextFileBytes = 4 * 1024 * 1024;

struct WholeFile {
    enum class Status { Read, Missing, Refused };
    Status status = Status::Missing;
    std::string bytes;   // the contents when Read
    std::wstring reason; // why not, in words for the log, when Missing or Refused
};

// Opens the native path without blocking and reads it whole. Missing when no file of that
// name exists (nor a folder on the way); Refused, with the reason, for anything that
// exists but cannot be read as a file of at most maxBytes.
WholeFile ReadWholeFile(const std::filesystem::path& path, std::uintmax_t maxBytes = kMostTextFileBytes);
