/*
 * Makes a folder and each missing one on its way, through Below::LocateMaking and
 * Below::MakeFolder; MakeFolders turns the held result into a bool, with errno as the error code.
 */
#include "common/files/MakeFolders.h"

#include "common/files/FolderHandle.h"

#include <cerrno>

FolderHandle MakeFoldersHeld(const std::filesystem::path& folder)
{
    std::filesystem::path path = folder.lexically_normal();
    if (path.filename().empty()) {
        path = path.parent_path(); // the empty name after a trailing separator
    }
    const Below::Place place = Below::LocateMaking(path);
    FolderHandle made = place ? Below::MakeFolder(place.folder, place.name, Below::Owner::Anyone) : FolderHandle();
    // An EEXIST from the making is reported to callers as ENOTDIR.
    if (!made && errno == EEXIST) {
        errno = ENOTDIR;
    }
    return made;
}

bool MakeFolders(const std::filesystem::path& folder, std::error_code& error)
{
    error.clear();
    if (MakeFoldersHeld(folder)) {
        return true;
    }
    // errno is read straight after MakeFoldersHeld fails, before any other call can overwrite it.
    error.assign(errno, std::generic_category());
    return false;
}
