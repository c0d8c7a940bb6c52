#include "common/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Closes the descriptor and, unless released, removes the temporary file.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    ~TempFile()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return m_fd; }
    const std::filesystem::path& Path() const { return m_path; }
    bool Close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }
    void Release() { m_path.clear(); }

private:
    int m_fd;
    std::filesystem::path m_path;
};

std::filesystem::path FollowLinks(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
        if (!ec) {
            return target;
        }
    }
    return path;
}

} // namespace

bool Replace(const std::filesystem::path& requested, std::string_view bytes, mode_t newFileMode)
{
    const std::filesystem::path path = FollowLinks(requested);

    struct stat old {};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        return false;
    }

    // A name no other writer uses: the process id and a counter, created exclusively.
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    std::filesystem::path tempPath;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath = path;
        tempPath += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : newFileMode);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    TempFile temp(fd, tempPath);
    if (exists && ::fchmod(temp.Fd(), old.st_mode & 07777) != 0) {
        return false;
    }
    if (!WriteAll(temp.Fd(), bytes) || ::fsync(temp.Fd()) != 0 || !temp.Close()) {
        return false;
    }
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) {
        return false;
    }
    temp.Release();
    // Make the rename itself durable; the data already is.
    const int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool Create(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    return Create(path, std::span<const std::string_view>(&bytes, 1), mode);
}

bool Create(const std::filesystem::path& path, std::span<const std::string_view> pieces, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    TempFile file(fd, path);
    for (const std::string_view piece : pieces) {
        if (!WriteAll(file.Fd(), piece)) {
            return false; // removes the partial file
        }
    }
    if (!file.Close()) {
        return false;
    }
    file.Release();
    return true;
}

} // namespace AtomicFile
