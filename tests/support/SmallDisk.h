// A real file system of a few kilobytes (tmpfs) mounted on a folder for the life of the
// object: writes into it meet a disk that is truly full. Mounting needs root; Mounted()
// tells whether it could be made, and a test skips without it.
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    SmallDisk(std::filesystem::path folder, size_t bytes) : m_folder(std::move(folder))
    {
        std::error_code ec;
        std::filesystem::create_directories(m_folder, ec);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        m_mounted = ::geteuid() == 0 &&
                    ::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, options.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }

    // Writes a file of the given name until the disk has no room left; the bytes it took.
    size_t FillWith(const std::string& name) const
    {
        const int fd = ::open((m_folder / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        size_t taken = 0;
        const std::string block(512, 'x');
        for (;;) {
            const ssize_t n = fd < 0 ? -1 : ::write(fd, block.data(), block.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            taken += static_cast<size_t>(n);
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return taken;
    }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
};
