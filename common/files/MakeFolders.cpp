#include "common/files/MakeFolders.h"

#include "common/files/FolderHandle.h"

#include <cerrno>

bool MakeFolders(const std::filesystem::path& folder, std::error_code& error)
{
    error.clear();
    std::filesystem::path path = folder.lexically_normal();
    if (path.filename().empty()) {
        path = path.parent_path(); // the empty name after a trailing separator
    }
    const Below::Place place = Below::LocateMaking(path);
    if (place && Below::MakeFolder(place.folder, place.name, Below::Owner::Anyone)) {
        return true;
    }
    error.assign(errno == EEXIST ? ENOTDIR : errno, std::generic_category());
    return false;
}
