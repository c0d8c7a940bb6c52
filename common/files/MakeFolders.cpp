#include "common/files/MakeFolders.h"

#include <cerrno>
#include <sys/stat.h>

bool MakeFolders(const std::filesystem::path& folder, std::error_code& error)
{
    error.clear();
    std::filesystem::path path;
    for (const std::filesystem::path& part : folder.lexically_normal()) {
        if (part.empty()) {
            continue; // the empty name after a trailing separator
        }
        path /= part;
        if (::mkdir(path.c_str(), kNewFolderMode) == 0) {
            // The umask may take bits away; it never adds any.
            ::chmod(path.c_str(), kNewFolderMode);
            continue;
        }
        const int failure = errno;
        struct stat st {};
        if (failure == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            continue;
        }
        error.assign(failure == EEXIST ? ENOTDIR : failure, std::generic_category());
        return false;
    }
    return true;
}
