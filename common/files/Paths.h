// One place that turns the programs' Windows-style paths into paths on this machine.
#pragma once

#include "common/files/FolderHandle.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Paths {

// The folder of the running executable (no trailing separator).
std::filesystem::path ProgramFolder();

// Tests and tools point the program folder elsewhere; an empty path restores the default.
// The folder set is held at once (or at its first use, when it is not there yet).
void SetProgramFolder(const std::filesystem::path& folder);

// The program folder as it was when the program started: held open from then on, so that a
// rename of it or of any folder on its way (two copies swapped by another user who may write
// the folder holding them) moves nothing the program reads or writes. Its Path() is
// ProgramFolder(), the path the user knows, for messages. Empty (errno set) when it cannot be
// opened.
FolderHandle HeldProgramFolder();

// Holds the program folder now: each program does so first thing at its start.
void HoldProgramFolder();

// Where `path` lies below the program folder ("." for the folder itself); none when it lies
// elsewhere.
std::optional<std::filesystem::path> BelowProgramFolder(const std::filesystem::path& path);

// The path this process opens `path` by: below the program folder, through the folder held
// ("/proc/self/fd/<n>/..."); any other as it is. Never shown to the user.
std::filesystem::path Reached(const std::filesystem::path& path);

// The same for another process this one hands the path to ("/proc/<pid>/fd/<n>/..."): it
// leads to the held folder's file as long as this process runs.
std::filesystem::path ReachedByOthers(const std::filesystem::path& path);

// Turns a Windows-style path ("log\2024-03-05.txt", ".\Data\", "..\Common\Settings.ini",
// "C:\x" is left as "C:/x") into a native path: backslashes become slashes and a relative
// path is taken relative to the program folder.
std::filesystem::path Resolve(std::wstring_view windowsPath);

// The path with backslashes turned into slashes, nothing else changed.
std::wstring ToNativeSeparators(std::wstring_view windowsPath);

// Finds an existing path whose components match ignoring case (Windows file names do);
// the exact path wins when it exists. Returns nothing when no match exists.
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& path);

// Resolve, then FindIgnoringCase; falls back to the resolved path when nothing matches.
std::filesystem::path ResolveExisting(std::wstring_view windowsPath);

// Wide text <-> native path. Names are bytes here, not always UTF-8: a byte that is no
// UTF-8 becomes U+DC80 to U+DCFF in the text and that byte again in the path, so a folder
// of any name survives the way through text. Text for display only may show those as boxes.
std::filesystem::path FromWide(std::wstring_view text);
std::wstring ToWide(const std::filesystem::path& path);

} // namespace Paths
