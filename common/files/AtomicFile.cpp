#include "common/files/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

bool IsPlainNumber(std::string_view digits)
{
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) {
        return false;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The process that made a temporary file of this name, as CreateTemporaryBeside names them
// ("<name>.tmp<pid>-<counter>"); 0 for any other name.
pid_t TemporaryOwner(std::string_view name)
{
    const size_t tmp = name.rfind(".tmp");
    if (tmp == std::string_view::npos || tmp == 0) {
        return 0;
    }
    const std::string_view rest = name.substr(tmp + 4);
    const size_t dash = rest.find('-');
    if (dash == std::string_view::npos || !IsPlainNumber(rest.substr(0, dash)) || !IsPlainNumber(rest.substr(dash + 1))) {
        return 0;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + dash, pid);
    return error == std::errc() && end == rest.data() + dash ? pid : 0;
}

// Removes the temporary files of the folder whose process is gone: a write killed midway
// leaves its temporary file behind, and nothing else ever would take it away. Only regular
// files of the user's own under exactly that naming go, and never one of a process that
// still runs (another copy of a program may be writing it right now).
void RemoveStaleTemporaries(const std::filesystem::path& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return;
    }
    const int fd = ::dirfd(dir);
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TemporaryOwner(entry->d_name);
        if (owner <= 0 || owner == self || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            ::unlinkat(fd, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

} // namespace

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            errno = ENOSPC; // nothing written and no error given: no room
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void FailWritesPastSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

int CreateTemporaryBeside(const std::filesystem::path& path, std::filesystem::path& tempPath)
{
    RemoveStaleTemporaries(path.parent_path());
    // A name no other writer uses: the process id and a counter, created exclusively.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path;
        tempPath += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd >= 0) {
            // The umask may take bits away; it never adds any.
            ::fchmod(fd, kNewFileMode);
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    return -1;
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link is never made over an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    return true;
}

void SyncFolderOf(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

namespace {

// Closes the descriptor and, unless released, removes the temporary file; errno stays what
// the failure that got here set.
class TempFile {
public:
    TempFile(int fd, std::filesystem::path path) : m_fd(fd), m_path(std::move(path)) {}
    ~TempFile()
    {
        const int error = errno;
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
        errno = error;
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return m_fd; }
    const std::filesystem::path& Path() const { return m_path; }
    // Makes the contents durable and closes; false (errno set) when either fails.
    bool SyncAndClose()
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::fsync(fd) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        return ::close(fd) == 0;
    }
    void Release() { m_path.clear(); }

private:
    int m_fd;
    std::filesystem::path m_path;
};

// Nobody but the user (or root) can add, remove or rename names in the folder: a link in it
// stays the one the user made.
bool FolderIsTheUsersAlone(const std::filesystem::path& link)
{
    const std::filesystem::path folder = link.parent_path();
    struct stat st {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) {
        return false;
    }
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file a replace writes: the path itself, or where its links lead while each link is
// the user's own in a folder only the user can change. A link another user planted, or one
// another user could swap, is never followed (else a report written into a shared folder
// could overwrite any file of the user's); it is replaced itself, or, in a folder with the
// sticky bit, the rename over it fails.
std::filesystem::path FileToReplace(const std::filesystem::path& requested)
{
    // As many links as the system follows in one path.
    constexpr int kMostLinks = 40;
    std::filesystem::path path = requested;
    for (int followed = 0; followed < kMostLinks; ++followed) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            return path;
        }
        if (link.st_uid != ::geteuid() || !FolderIsTheUsersAlone(path)) {
            return path;
        }
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
        if (ec || target.empty()) {
            return path;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path;
}

} // namespace

bool Replace(const std::filesystem::path& requested, std::string_view bytes)
{
    const std::filesystem::path path = FileToReplace(requested);

    struct stat old {};
    const bool found = ::lstat(path.c_str(), &old) == 0;
    // A link left unfollowed gives way to a new file of the user's alone.
    const bool exists = found && !S_ISLNK(old.st_mode);
    if (exists && !S_ISREG(old.st_mode)) {
        errno = EISDIR;
        return false;
    }

    std::filesystem::path tempPath;
    const int fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0) {
        return false;
    }
    TempFile temp(fd, tempPath);
    if (exists && ::fchmod(temp.Fd(), old.st_mode & 07777) != 0) {
        return false;
    }
    if (!WriteAll(temp.Fd(), bytes) || !temp.SyncAndClose()) {
        return false;
    }
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) {
        return false;
    }
    temp.Release();
    // Make the rename itself durable; the data already is.
    SyncFolderOf(path);
    return true;
}

bool Create(const std::filesystem::path& path, std::string_view bytes)
{
    return Create(path, std::span<const std::string_view>(&bytes, 1));
}

bool Create(const std::filesystem::path& path, std::span<const std::string_view> pieces)
{
    // A taken name fails before anything is written; the move below is what guarantees it.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    std::filesystem::path tempPath;
    const int fd = CreateTemporaryBeside(path, tempPath);
    if (fd < 0) {
        return false;
    }
    TempFile temp(fd, tempPath);
    for (const std::string_view piece : pieces) {
        if (!WriteAll(temp.Fd(), piece)) {
            return false; // removes the partial file
        }
    }
    if (!temp.SyncAndClose() || !RenameNoReplace(temp.Path(), path)) {
        return false;
    }
    temp.Release();
    SyncFolderOf(path);
    return true;
}

} // namespace AtomicFile
