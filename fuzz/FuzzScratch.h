// Scratch files for fuzz targets that must go through real files: one folder per process,
// reused by every run, removed at a normal exit. The folder lives in memory (/dev/shm)
// where the machine has it: every run writes, syncs and renames files, which on a disk
// would hold a target to a few dozen runs a second.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace FuzzScratch {

// A failed check ends the run so that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* target, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

class Folder {
public:
    explicit Folder(const char* prefix)
    {
        std::string pattern = (Base() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            Fail(prefix, "cannot create the scratch folder");
        m_path = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::filesystem::path operator/(const char* name) const { return m_path / name; }

private:
    static std::filesystem::path Base()
    {
        const std::filesystem::path memory = "/dev/shm";
        if (::access(memory.c_str(), W_OK | X_OK) == 0) {
            return memory;
        }
        return std::filesystem::temp_directory_path();
    }

    std::filesystem::path m_path;
};

// Plain system calls: a stream's buffer would cost more than the small files themselves.
inline bool WriteBytes(const std::filesystem::path& file, const std::string& bytes)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

inline std::string ReadBytes(const std::filesystem::path& file)
{
    std::string bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return bytes;
}

} // namespace FuzzScratch
