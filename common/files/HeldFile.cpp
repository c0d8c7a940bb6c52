#include "common/files/HeldFile.h"

#include "common/files/AtomicFile.h"
#include "common/files/WholeFile.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

HeldFile::HeldFile(int fd)
{
    if (fd >= 0) {
        m_fd = std::shared_ptr<const int>(new int(fd), [](const int* held) {
            ::close(*held);
            delete held;
        });
    }
}

HeldFile HeldFile::OpenRegular(const std::filesystem::path& path)
{
    return HeldFile(OpenRegularFile(path));
}

long long HeldFile::Size() const
{
    struct stat st {};
    if (!IsOpen() || ::fstat(Fd(), &st) != 0) {
        return -1;
    }
    return st.st_size;
}

std::optional<std::string> HeldFile::ReadAt(long long offset, std::size_t count) const
{
    if (!IsOpen() || offset < 0) {
        errno = EBADF;
        return std::nullopt;
    }
    std::string bytes;
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(Fd(), bytes.data() + done, count - done, static_cast<off_t>(offset + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

bool HeldFile::WriteAt(long long offset, std::string_view bytes) const
{
    if (!IsOpen() || offset < 0) {
        errno = EBADF;
        return false;
    }
    return AtomicFile::WriteAllAt(Fd(), static_cast<off_t>(offset), bytes);
}
