// A file descriptor closed on every way out unless released; errno stays what the failure set.
// And the one way a path through a descriptor of this process is written and read back.
#pragma once

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

// The path this process reaches an open file or folder by, "/proc/self/fd/<n>": the system
// resolves it to what the descriptor holds, and a child started from here to what its own copy
// of the descriptor holds.
inline std::string ProcDescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// A path through a descriptor: its number, and what follows ("" or "/...").
struct ThroughDescriptor {
    int fd = -1;
    std::string_view rest;
};

// The descriptor a path of ProcDescriptorPath's shape goes through; none for any other path.
inline std::optional<ThroughDescriptor> ParseProcDescriptorPath(std::string_view path)
{
    constexpr std::string_view kFolders = "/proc/self/fd/";
    if (!path.starts_with(kFolders)) {
        return std::nullopt;
    }
    path.remove_prefix(kFolders.size());
    int fd = -1;
    const auto [end, error] = std::from_chars(path.data(), path.data() + path.size(), fd);
    if (error != std::errc() || end == path.data() || fd < 0) {
        return std::nullopt;
    }
    const std::string_view rest = path.substr(static_cast<size_t>(end - path.data()));
    if (!rest.empty() && rest.front() != '/') {
        return std::nullopt;
    }
    return ThroughDescriptor{fd, rest};
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0) {
            const int error = errno;
            ::close(m_fd);
            errno = error;
        }
        m_fd = fd;
    }

private:
    int m_fd;
};
