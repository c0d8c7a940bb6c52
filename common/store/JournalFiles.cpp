#include "common/store/JournalFiles.h"

#include "platform/Descriptor.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::optional<RefusedFile>& Refused()
{
    thread_local std::optional<RefusedFile> refused;
    return refused;
}

// ---- The held folders, by their descriptors.

struct Held {
    Below::Installed installed;
    std::filesystem::path shown;
    int readOnly = 0; // why the database in it was opened for reading only; 0 when it was not
};

std::mutex& HeldLock()
{
    static std::mutex lock;
    return lock;
}

std::map<int, Held>& HeldFolders()
{
    static std::map<int, Held> folders;
    return folders;
}

// A path of a name in a held folder: the folder's descriptor and the name.
struct InHeld {
    Held held;
    std::string_view name;
};

std::optional<InHeld> HeldPlace(const char* path)
{
    if (!path) {
        return std::nullopt;
    }
    const std::optional<ThroughDescriptor> through = ParseProcDescriptorPath(path);
    if (!through || through->rest.empty()) {
        return std::nullopt;
    }
    const int fd = through->fd;
    const std::string_view name = through->rest.substr(1);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::lock_guard guard(HeldLock());
    const auto found = HeldFolders().find(fd);
    if (found == HeldFolders().end()) {
        return std::nullopt;
    }
    return InHeld{found->second, name};
}

// ---- SQLite's open of a file, checked where it lies in a held folder.

using OpenCall = int (*)(const char*, int, int);

// SQLite's own open (or what was put in its place before the check).
OpenCall& OpenBelow()
{
    static OpenCall open = nullptr;
    return open;
}

int Refuse(const InHeld& at, int error)
{
    Refused() = RefusedFile{at.held.shown / std::string(at.name), error};
    errno = error;
    return -1;
}

// How often a name that comes and goes between making it and opening what holds it is tried.
constexpr int kOpenTries = 8;

int OpenChecked(const char* path, int flags, int mode)
{
    const std::optional<InHeld> at = HeldPlace(path);
    if (!at) {
        return OpenBelow()(path, flags, mode);
    }
    // Never through a link in the file's place, and never waiting on a FIFO or a device.
    const int asked = flags | O_NOFOLLOW | O_NOCTTY;
    int fd = -1;
    bool made = false;
    if ((flags & O_CREAT) == 0) {
        fd = OpenBelow()(path, asked | O_NONBLOCK, mode);
    } else if ((flags & O_EXCL) != 0) {
        fd = OpenBelow()(path, asked, mode);
        made = fd >= 0;
    } else {
        for (int tries = 0; tries < kOpenTries && fd < 0; ++tries) {
            // A file this open makes is the user's own; one already there is looked at.
            fd = OpenBelow()(path, asked | O_EXCL, mode);
            made = fd >= 0;
            if (fd >= 0 || errno != EEXIST) {
                break;
            }
            fd = OpenBelow()(path, (asked & ~O_CREAT) | O_NONBLOCK, mode);
            if (fd < 0 && errno != ENOENT) {
                break;
            }
        }
    }
    if (fd < 0) {
        return Refuse(at.value(), errno);
    }
    if (made) {
        return fd;
    }
    struct stat st {};
    const int refusal = ::fstat(fd, &st) == 0 ? Below::PrivateInPlaceRefusal(fd, st, at->held.installed) : errno;
    if (refusal != 0) {
        ::close(fd);
        return Refuse(at.value(), refusal);
    }
    // A regular file's reads never wait; the flag goes unless SQLite asked for it.
    if ((flags & O_NONBLOCK) == 0) {
        const int kept = ::fcntl(fd, F_GETFL);
        if (kept < 0 || ::fcntl(fd, F_SETFL, kept & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

// ---- The checking file system: SQLite's own, but for the full path of a held folder's file.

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

// SQLite's own full path resolves the links on the way, the descriptor's among them, and so
// would walk the folder's path again for every journal: a held folder's path stays as it is.
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    if (HeldPlace(name)) {
        const size_t length = std::strlen(name);
        if (size < 0 || length >= static_cast<size_t>(size)) {
            return SQLITE_CANTOPEN;
        }
        std::memcpy(out, name, length + 1);
        return SQLITE_OK;
    }
    sqlite3_vfs* real = Real(vfs);
    return real->xFullPathname(real, name, size, out);
}

} // namespace

void CheckJournalFiles()
{
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
        // The unix file system opens every file through its table of system calls.
        if (!real || real->iVersion < 3 || !real->xGetSystemCall || !real->xSetSystemCall) {
            return;
        }
        OpenBelow() = reinterpret_cast<OpenCall>(real->xGetSystemCall(real, "open"));
        if (!OpenBelow() ||
            real->xSetSystemCall(real, "open", reinterpret_cast<sqlite3_syscall_ptr>(&OpenChecked)) != SQLITE_OK) {
            return;
        }
        static sqlite3_vfs checking = *real;
        checking.pNext = nullptr;
        checking.zName = "journals-checked";
        checking.pAppData = real;
        checking.xFullPathname = FullPathname;
        ForwardIfAny<&sqlite3_vfs::xOpen>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDelete>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xAccess>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDlOpen>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDlError>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDlSym>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xDlClose>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xRandomness>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xSleep>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xCurrentTime>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xGetLastError>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xCurrentTimeInt64>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xSetSystemCall>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xGetSystemCall>(checking, *real);
        ForwardIfAny<&sqlite3_vfs::xNextSystemCall>(checking, *real);
        sqlite3_vfs_register(&checking, 1);
    });
}

HeldStoreFolder::HeldStoreFolder(FolderHandle folder, Below::Installed installed) : m_folder(std::move(folder))
{
    const std::lock_guard guard(HeldLock());
    HeldFolders()[m_folder.Fd()] = Held{installed, m_folder.Path()};
}

HeldStoreFolder::~HeldStoreFolder()
{
    // Out of the list before the descriptor closes: its number may be another folder's next.
    const std::lock_guard guard(HeldLock());
    HeldFolders().erase(m_folder.Fd());
}

std::string HeldStoreFolder::PathOf(const std::filesystem::path& name) const
{
    return ProcDescriptorPath(m_folder.Fd()) + "/" + name.string();
}

void HeldStoreFolder::KeepReadOnlyReason(int error)
{
    const std::lock_guard guard(HeldLock());
    HeldFolders()[m_folder.Fd()].readOnly = error;
}

std::optional<RefusedFile> TakeRefusedFile()
{
    return std::exchange(Refused(), std::nullopt);
}

std::optional<RefusedFile> MovedDatabase(const char* opened)
{
    const std::optional<InHeld> at = HeldPlace(opened);
    if (!at) {
        return std::nullopt;
    }
    // The name is looked up in the held folder, through its descriptor's path, without
    // following a link in its place.
    struct stat st {};
    const int error = ::lstat(opened, &st) != 0 ? errno : S_ISLNK(st.st_mode) ? ELOOP : ESTALE;
    return RefusedFile{at->held.shown / std::string(at->name), error};
}

std::optional<RefusedFile> ReadOnlyDatabase(const char* opened)
{
    const std::optional<InHeld> at = HeldPlace(opened);
    if (!at || at->held.readOnly == 0) {
        return std::nullopt;
    }
    return RefusedFile{at->held.shown / std::string(at->name), at->held.readOnly, RefusedFile::Step::Write};
}
