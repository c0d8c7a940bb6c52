#include "common/files/FileHandle.h"

#include "common/files/AtomicFile.h"
#include "common/text/CodePage.h"
#include "common/files/Paths.h"
#include "common/files/WholeFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The open flags of a C stream mode; -1 for a mode the C library does not know.
int OpenFlags(const std::string& mode)
{
    if (mode.empty()) {
        return -1;
    }
    const bool update = mode.find('+') != std::string::npos;
    const int access = update ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
    const int exclusive = mode.find('x') != std::string::npos ? O_EXCL : 0;
    switch (mode[0]) {
    case 'r':
        return access;
    case 'w':
        return access | O_CREAT | O_TRUNC | exclusive;
    case 'a':
        return access | O_CREAT | O_APPEND | exclusive;
    default:
        return -1;
    }
}

// The stream over an open descriptor, which it then owns; null (the descriptor closed) when
// none can be made.
FileHandle StreamOver(int fd, const char* mode)
{
    FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return {};
    }
    return FileHandle(file, [](FILE* f) {
        if (f) {
            std::fclose(f);
        }
    });
}

} // namespace

FileHandle OpenFileHandle(std::wstring_view path, std::wstring_view mode)
{
    const std::filesystem::path native = Paths::Resolve(path);
    const std::string narrowMode = CodePage::WideToUtf8(mode);
    // The descriptor is opened here so that a new file gets the programs' own mode.
    const int flags = OpenFlags(narrowMode);
    if (flags < 0) {
        errno = EINVAL;
        return {};
    }
    const int fd = ::open(native.c_str(), flags | O_CLOEXEC, AtomicFile::kNewFileMode);
    if (fd < 0) {
        return {};
    }
    return StreamOver(fd, narrowMode.c_str());
}

FileHandle CreateNewFileHandle(std::wstring_view path)
{
    // With O_EXCL the name must be new: a symbolic link there, even a dangling one, is never
    // followed.
    FileHandle file = OpenFileHandle(path, L"w+bx");
    if (file) {
        // The umask may take bits away; it never adds any.
        ::fchmod(::fileno(file.get()), AtomicFile::kNewFileMode);
    }
    return file;
}

FileHandle OpenRegularFileHandle(std::wstring_view path)
{
    const int fd = OpenRegularFile(Paths::Resolve(path));
    if (fd < 0) {
        return {};
    }
    // A regular file's reads never wait; the flag goes all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return {};
    }
    return StreamOver(fd, "rb");
}
