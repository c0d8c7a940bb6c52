// Whole-file writes that never leave a half-written or empty file behind: the new
// contents go to a temporary file in the same folder, which then takes the final name.
// Every failure leaves errno telling why.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>
#include <sys/types.h>

namespace AtomicFile {

// What the programs write is health data: every file they create is its owner's alone.
inline constexpr mode_t kNewFileMode = 0600;

// Writes every byte to the descriptor, going on after an interrupted write. False when a
// write fails or writes nothing.
bool WriteAll(int fd, std::string_view bytes);
// The same at the offset, the descriptor's position left where it was.
bool WriteAllAt(int fd, off_t offset, std::string_view bytes);

// Ignores SIGXFSZ: a file-size limit (ulimit -f) then makes a write fail like a full disk
// instead of killing the process half-way through a file. Every program calls it first.
void FailWritesPastSizeLimit();

// Renames without ever replacing an existing file (a hard link where the file system lacks
// the no-replace rename).
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces the file with the bytes in one rename, reached as Below::Locate reaches it. The
// old file's permission bits stay only when it is the user's own and has no other name
// (Below::ModeReplacing); a new file, or one in place of any other, gets kNewFileMode. A link
// or a folder under the name, or another user's link on the way below the program folder, is
// refused (errno ELOOP, EISDIR, kOthersLinkError). False, with the old file untouched, when
// any step fails.
bool Replace(const std::filesystem::path& path, std::string_view bytes);
// The same; when it fails, `refused` is what the refusal names: the folder refused on the way
// (Below::Place's refused), else the file.
bool Replace(const std::filesystem::path& path, std::string_view bytes, std::filesystem::path& refused);

// Creates a file that does not exist yet, holding the bytes: written and synced under a
// temporary name, then moved to its name only when whole and never over another file, so
// that no failure, crash or kill leaves a cut file under the name. False when the name is
// taken or the file cannot be written; the temporary file is then removed.
bool Create(const std::filesystem::path& path, std::string_view bytes);
// The same with the bytes in pieces, written one after the other, so that a large file
// need not be copied into one buffer first.
bool Create(const std::filesystem::path& path, std::span<const std::string_view> pieces);

} // namespace AtomicFile
