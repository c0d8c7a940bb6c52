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

// How often the program folder is looked for at the start before the program gives up.
inline constexpr int kProgramFolderTries = 8;

// What holding the program folder at the start came to.
struct ProgramFolderHold {
    // The folder is held: it was found to hold the running executable itself.
    bool held = false;
    // The folder the executable was last found in, the path the user knows; empty when the
    // system does not tell where the executable lies.
    std::filesystem::path folder;
    // Each look found another folder under that name than the one holding the executable (two
    // copies swapped by someone who may write the folder holding them).
    bool changing = false;
    // Why the executable's place could not be told (errno), when it could not.
    int error = 0;
};

// Holds the program folder now, each program first thing at its start: only a folder found to
// hold the very executable that runs, its place read anew after a look that found another
// folder under the name, kProgramFolderTries looks at most. Without one nothing below the
// program folder is reached (HeldProgramFolder is empty), never a folder that was not checked:
// the program cannot trust its settings then, and stops saying why. A folder a test set is
// held as set.
ProgramFolderHold HoldProgramFolder();

// Where `path` lies below the program folder ("." for the folder itself); none when it lies
// elsewhere.
std::optional<std::filesystem::path> BelowProgramFolder(const std::filesystem::path& path);

// The path this process opens `path` by: below the program folder or a folder handed to it,
// through the folder held ("/proc/self/fd/<n>/..."); any other as it is. Never shown to the
// user.
std::filesystem::path Reached(const std::filesystem::path& path);

// A held folder's path for this process, "/proc/self/fd/<n>": a child started from here
// resolves it in its own copy of the descriptor while it starts (its working folder and the
// program it runs), and keeps it where the descriptor stays open in it. Empty for a folder
// not held.
std::filesystem::path DescriptorPath(const FolderHandle& folder);

// Holds a folder this program was handed (Merlix's data folder and its parent, from its
// start): from now on a path below `path` is reached through `folder`, as one below the
// program folder is, whatever is renamed on its way.
void HoldFolder(const std::filesystem::path& path, FolderHandle folder);

// The held folder a path lies below (the program folder or one handed to the program, the
// deepest that holds it): the folder (empty, errno set, when the program folder could not be
// held), the path it is known by, and the path's part below it ("." for the folder itself).
// None when the path lies below no held folder.
struct HeldBelow {
    FolderHandle folder;
    std::filesystem::path root;
    std::filesystem::path relative;
};
std::optional<HeldBelow> HeldFolderOf(const std::filesystem::path& path);

// The path by the name it has now: one below a held folder (the program folder or one handed
// to the program) by that folder's name as its descriptor tells it now, so that a rename of it
// or of a folder on its way shows; any other as it is. What the user is shown or keeps: a
// chooser's starting folder, a path named in a box, a folder written into the settings.
std::filesystem::path NamedNow(const std::filesystem::path& path);
// The same for a path as the programs' texts hold it (Windows-style separators, a trailing
// one kept): an absolute one below a held folder by the name it has now; a relative one, which
// is taken from the held program folder whatever its name, unchanged.
std::wstring NamedNowText(std::wstring_view windowsPath);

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
