#include "common/store/JournalFiles.h"

#include "common/files/FolderHandle.h"
#include "common/files/Log.h"
#include "common/text/CodePage.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::optional<std::string>& Refused()
{
    thread_local std::optional<std::string> refused;
    return refused;
}

sqlite3_vfs* Real(sqlite3_vfs* vfs)
{
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

// Every other method of the checking file system is SQLite's own, handed SQLite's own.
template <auto Method>
struct Forward;

template <class R, class... A, R (*sqlite3_vfs::*Method)(sqlite3_vfs*, A...)>
struct Forward<Method> {
    static R Call(sqlite3_vfs* vfs, A... arguments)
    {
        sqlite3_vfs* real = Real(vfs);
        return (real->*Method)(real, arguments...);
    }
};

template <auto Method>
void ForwardIfAny(sqlite3_vfs& checking, const sqlite3_vfs& real)
{
    checking.*Method = real.*Method ? &Forward<Method>::Call : nullptr;
}

// Why the journal under the name may not be written, or 0 when it may (or nothing is there).
int JournalRefusal(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? 0 : errno;
    }
    struct stat st {};
    // A journal is taken as its database is: the user's own, or the installer's (root's), which
    // no other user can have put there; never one with a second name.
    const int error = ::fstat(fd, &st) == 0 ? Below::InPlaceRefusal(st, Below::Installed::Taken) : errno;
    ::close(fd);
    return error;
}

int OpenChecked(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    constexpr int kJournals = SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL | SQLITE_OPEN_SUPER_JOURNAL;
    if (name && (flags & kJournals) != 0) {
        if (const int error = JournalRefusal(name)) {
            Refused() = std::string(name) + ": " + CodePage::WideToUtf8(SystemErrorText(error));
            // Nothing was opened: SQLite closes nothing.
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
    }
    sqlite3_vfs* real = Real(vfs);
    return real->xOpen(real, name, file, flags, outFlags);
}

} // namespace

void CheckJournalFiles()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        if (!real) {
            return;
        }
        static sqlite3_vfs checking = *real;
        checking.pNext = nullptr;
        checking.zName = "journals-checked";
        checking.pAppData = real;
        checking.xOpen = OpenChecked;
        ForwardIfAny<&sqlite3_vfs::xDelete>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xAccess>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xFullPathname>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDlOpen>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDlError>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDlSym>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDlClose>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xRandomness>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xSleep>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xCurrentTime>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xGetLastError>(checking, *real);
        if (checking.iVersion >= 2) {
            ForwardIfAny<&sqlite3_vfs::xCurrentTimeInt64>(checking, *real);
        }
        if (checking.iVersion >= 3) {
            ForwardIfAny<&sqlite3_vfs::xSetSystemCall>(checking, *real);
            ForwardIfAny<&sqlite3_vfs::xGetSystemCall>(checking, *real);
            ForwardIfAny<&sqlite3_vfs::xNextSystemCall>(checking, *real);
        }
        sqlite3_vfs_register(&checking, 1);
    });
}

std::optional<std::string> TakeJournalRefusal()
{
    return std::exchange(Refused(), std::nullopt);
}
