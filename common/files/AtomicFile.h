// Whole-file writes that never leave a half-written or empty file behind: the new
// contents go to a temporary file in the same folder, which then replaces the old one.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <sys/types.h>

namespace AtomicFile {

// Writes every byte to the descriptor, going on after an interrupted write. False when a
// write fails or writes nothing.
bool WriteAll(int fd, std::string_view bytes);

// Replaces the file with the bytes in one rename. The file keeps its permission bits; a
// new file gets newFileMode (the umask applies). A symbolic link is followed, so its
// target is replaced. False, with the old file untouched, when any step fails.
bool Replace(const std::filesystem::path& path, std::string_view bytes, mode_t newFileMode = 0666);

// Creates a file that does not exist yet, holding the bytes. False when it exists or
// cannot be created or written; a file cut short by a failed write or close is removed.
bool Create(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0666);
// The same with the bytes in pieces, written one after the other, so that a large file
// need not be copied into one buffer first.
bool Create(const std::filesystem::path& path, std::span<const std::string_view> pieces, mode_t mode = 0666);

} // namespace AtomicFile
