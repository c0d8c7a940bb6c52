#include "common/files/FileHandle.h"

#include "common/files/AtomicFile.h"
#include "common/files/FolderHandle.h"
#include "common/text/CodePage.h"
#include "common/files/Paths.h"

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
    const std::string narrowMode = CodePage::WideToUtf8(mode);
    const int flags = OpenFlags(narrowMode);
    if (flags < 0) {
        errno = EINVAL;
        return {};
    }
    const Below::Place place = Below::Locate(Paths::Resolve(path));
    if (!place) {
        return {};
    }
    int fd = -1;
    if ((flags & O_CREAT) == 0) {
        // Read, or update in place: only a regular file, never through a link.
        if ((flags & O_ACCMODE) == O_RDONLY) {
            fd = Below::OpenRegular(place.folder, place.name);
        } else if (const std::optional<struct stat> st = Below::StatOf(place.folder, place.name)) {
            fd = Below::OpenSameForUpdate(place.folder, place.name, FileIdentity{st->st_dev, st->st_ino});
        }
    } else if ((flags & O_EXCL) != 0) {
        fd = Below::CreateNew(place.folder, place.name);
    } else if ((flags & O_TRUNC) != 0) {
        // Whatever held the name gives way to a new file of the user's alone: writing into it
        // would write into another user's file, or through a hard link into another of the user's.
        fd = Below::CreateFresh(place.folder, place.name);
    } else {
        fd = Below::OpenForAppend(place.folder, place.name);
    }
    if (fd < 0) {
        return {};
    }
    return StreamOver(fd, narrowMode.c_str());
}

FileHandle CreateNewFileHandle(std::wstring_view path)
{
    // With O_EXCL the name must be new: a symbolic link there, even a dangling one, is never
    // followed.
    return OpenFileHandle(path, L"w+bx");
}

FileHandle OpenRegularFileHandle(std::wstring_view path)
{
    return OpenFileHandle(path, L"rb");
}
