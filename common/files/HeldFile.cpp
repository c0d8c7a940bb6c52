#include "common/files/HeldFile.h"

#include "common/files/AtomicFile.h"
#include "common/files/WholeFile.h"

#include <cerrno>
#include <string>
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

namespace {

// Whether the name in the place holds the file of that identity itself (not a link to it).
bool HoldsItself(const Below::Place& place, const std::optional<FileIdentity>& identity)
{
    const std::optional<struct stat> st = place && identity ? Below::StatOf(place.folder, place.name) : std::nullopt;
    return st && S_ISREG(st->st_mode) && FileIdentity{st->st_dev, st->st_ino} == *identity;
}

// Where the open file lies now, as the kernel tells it: its folder, held, and its name there.
Below::Place WhereItLies(int fd)
{
    const std::filesystem::path path = PathOfDescriptor(fd);
    if (!path.is_absolute()) {
        return {};
    }
    return {Below::OpenRoot(path.parent_path()), path.filename()};
}

} // namespace

HeldFile HeldFile::OpenPicked(const std::filesystem::path& path, Below::Place& place)
{
    HeldFile file(OpenRegularFile(path, Links::Followed));
    const std::optional<FileIdentity> identity = IdentityOf(file.Fd());
    if (!identity) {
        place = {};
        return file;
    }
    const int error = errno;
    place = Below::Locate(path);
    if (!HoldsItself(place, identity)) {
        // A link under the name, or one of another user's on the way: the file is reached
        // again only in the folder that holds it, by its own name there.
        if (Below::Place found = WhereItLies(file.Fd()); HoldsItself(found, identity)) {
            place = std::move(found);
        } else if (!place) {
            place = {Below::OpenRoot(path.parent_path()), path.filename()};
        }
    }
    errno = error;
    return file;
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
