/*
 * Resolves the data folder the command line names, opens it and the folder it lies in, and
 * registers both with Paths::HoldFolder under the path then shown. GetMergeDataFolder is a single
 * function-local string that callers read and set by reference.
 */
#include "merge/MergeDataFolder.h"

#include "common/files/FolderHandle.h"
#include "common/files/Paths.h"
#include "platform/Descriptor.h"

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

std::wstring& GetMergeDataFolder()
{
    static std::wstring folder;
    return folder;
}

std::wstring HoldMergeDataFolder(const std::wstring& given)
{
    std::filesystem::path path = Paths::Resolve(given);
    // A trailing separator leaves no filename: "/data/x/" becomes "/data/x", so the parent opened
    // below is the real parent. The root is left as it is.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) {
        path = path.parent_path();
    }
    FolderHandle folder = Below::OpenRoot(path);
    if (!folder) {
        // If the folder cannot be opened, nothing is held and the given text comes back unchanged.
        return given;
    }
    std::filesystem::path shown = path;
    FolderHandle parent;
    if (const std::optional<ThroughDescriptor> handed = ParseProcDescriptorPath(path.native())) {
        // A descriptor handed by the program that started us: what it holds, named as it is
        // now; it goes to nothing we start.
        ::fcntl(handed->fd, F_SETFD, FD_CLOEXEC);
        shown = PathOfDescriptor(folder.Fd());
        // The parent is opened through ".." from the held folder itself, not by path.
        parent = FolderHandle(::openat(folder.Fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC), shown.parent_path());
    } else {
        parent = Below::OpenRoot(path.parent_path());
    }
    // Without a name for the folder, neither handle is held.
    if (shown.empty()) {
        return given;
    }
    Paths::HoldFolder(shown.parent_path(), std::move(parent));
    Paths::HoldFolder(shown, std::move(folder));
    return Paths::ToWide(shown);
}
