// A real file system of a few kilobytes for the life of the object: a tmpfs mounted on a
// folder of its own, so that a write past its size fails as on a full disk (ENOSPC), for
// every thread and every process. Only a test running as root can mount one: Ready() says
// whether it is there, and a test without it skips. MakeReadOnly turns it into a disk that
// refuses every write (EROFS), root's too.
#pragma once

#include "tests/support/TempFolder.h"

#include <sys/mount.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) : m_path(m_parent / "disk")
    {
        std::error_code error;
        std::filesystem::create_directory(m_path, error);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        m_mounted = !error && ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) {
            // Lazily: a file some thread still holds open cannot keep the disk.
            ::umount2(m_path.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Ready() const { return m_mounted; }
    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

    // The bytes still free on the disk.
    std::uintmax_t Free() const
    {
        std::error_code error;
        return std::filesystem::space(m_path, error).available;
    }

    // Fills the disk with a file of its own until only about that many bytes stay free.
    bool FillUpTo(std::uintmax_t leftFree)
    {
        const std::uintmax_t free = Free();
        if (!m_mounted || free < leftFree) {
            return false;
        }
        WriteFileBytes(m_path / ".filler", std::string(free - leftFree, '\0'));
        return Free() <= leftFree;
    }

    bool MakeReadOnly()
    {
        return m_mounted && ::mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                                    nullptr) == 0;
    }

private:
    TempFolder m_parent;
    std::filesystem::path m_path;
    bool m_mounted = false;
};
