// An access list on a file or folder, as setfacl -m u:<uid>:<bits> makes one: the owner, group
// and others keep their bits, the named user gets `bits`, and the group bits shown by the mode
// become the list's mask (the group's bits and the named user's together).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>

// False when the list could not be set (the file system keeps none, or the path is not there).
inline bool GrantUser(const std::filesystem::path& path, uid_t uid, unsigned bits)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    std::string list;
    const auto put = [&list](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            list += static_cast<char>((value >> (8 * i)) & 0xff);
        }
    };
    put(2, 4); // the list's version
    constexpr uint32_t kNoId = 0xffffffff;
    const unsigned owner = (st.st_mode >> 6) & 7;
    const unsigned group = (st.st_mode >> 3) & 7;
    const unsigned others = st.st_mode & 7;
    // The owner, the named user, the owning group, the mask and the others, each with its bits.
    const uint32_t entries[][3] = {
        {0x01, owner, kNoId}, {0x02, bits, uid}, {0x04, group, kNoId}, {0x10, group | bits, kNoId}, {0x20, others, kNoId}};
    for (const auto& [tag, entryBits, id] : entries) {
        put(tag, 2);
        put(entryBits, 2);
        put(id, 4);
    }
    return ::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
}
