// A real small file system (tmpfs) of its own, mounted on a fresh folder for the life of the
// object: a disk that is really full, or really read-only, as a user's can be. Mounting
// needs root; where it cannot be made, Ready() is false and the test skips.
#pragma once

#include "tests/support/TempFolder.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

class SmallDisk {
public:
    explicit SmallDisk(std::uintmax_t bytes)
    {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        m_mounted = ::geteuid() == 0 &&
                    ::mount("tmpfs", m_folder.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) {
            ::umount2(m_folder.Path().c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Ready() const { return m_mounted; }
    const std::filesystem::path& Path() const { return m_folder.Path(); }
    std::filesystem::path operator/(const std::string& name) const { return m_folder.Path() / name; }

    // Bytes a new file may still take.
    std::uintmax_t Free() const
    {
        struct statvfs s {};
        return ::statvfs(Path().c_str(), &s) == 0 ? static_cast<std::uintmax_t>(s.f_bavail) * s.f_frsize : 0;
    }
    // Fills the disk with one file until no more than `left` bytes are free.
    bool FillLeaving(std::uintmax_t left)
    {
        const std::uintmax_t free = Free();
        if (free > left) {
            WriteFileBytes(Path() / ".filler", std::string(static_cast<size_t>(free - left), 'x'));
        }
        return Free() <= left;
    }
    // Nothing can be written on it any more (EROFS).
    bool MakeReadOnly()
    {
        return m_mounted &&
               ::mount(nullptr, Path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0;
    }

private:
    TempFolder m_folder;
    bool m_mounted = false;
};
