// One file on a read-only file system for the life of the object: the file bound onto itself
// and the binding made read-only, so that every open of it for writing fails (EROFS), root's
// too, while the folder that holds it stays writable. Only a test running as root can bind
// one: Ready() says whether it is there, and a test without it skips.
#pragma once

#include <sys/mount.h>

#include <filesystem>
#include <utility>

class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::filesystem::path file) : m_path(std::move(file))
    {
        m_bound = ::mount(m_path.c_str(), m_path.c_str(), nullptr, MS_BIND, nullptr) == 0;
        if (m_bound && ::mount(nullptr, m_path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            ::umount2(m_path.c_str(), MNT_DETACH);
            m_bound = false;
        }
    }
    ~ReadOnlyFile()
    {
        if (m_bound) {
            // Lazily: a connection that still holds the file cannot keep the binding.
            ::umount2(m_path.c_str(), MNT_DETACH);
        }
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool Ready() const { return m_bound; }

private:
    std::filesystem::path m_path;
    bool m_bound = false;
};
