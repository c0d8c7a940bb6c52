// The one maker of folders. What the programs keep is health data, so a folder they make
// is its user's alone (0700); folders that exist already are left as they are.
#pragma once

#include "common/files/FolderHandle.h"

#include <filesystem>
#include <sys/types.h>
#include <system_error>

inline constexpr mode_t kNewFolderMode = 0700;

// Makes the folder and every missing one on the way (Below::LocateMaking: below the program
// folder a link on the way is followed only when it is the user's own or root's, in a folder
// no one else may write). True when the folder exists afterwards; otherwise false with the reason in error. Folders that are
// the user's own per item go through Below::MakeFolder with Owner::User instead.
bool MakeFolders(const std::filesystem::path& folder, std::error_code& error);

// The same, holding the folder made or found: what goes into it is then reached from this
// handle, never by its path again. Empty, with errno set, when it cannot be made.
FolderHandle MakeFoldersHeld(const std::filesystem::path& folder);
