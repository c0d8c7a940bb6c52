/*
 * Swaps the "open" system call of SQLite's unix VFS once per process. A step registered by
 * BeforeSqliteOpens then runs just before the first open whose path ends in its name. The one
 * pending step sits in a static slot guarded by a single mutex. A new object replaces an earlier
 * step, and the destructor clears the slot. OpenAfterStep takes the step out under the lock, runs
 * it, then calls the open found beneath.
 */
#include "tests/support/SqliteOpens.h"

#include "common/store/JournalFiles.h"

#include <sqlite3.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace {

using OpenCall = int (*)(const char*, int, int);

struct Waiting {
    std::string name;
    std::function<void()> step;
    bool ran = false;
};

std::mutex& WaitingLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<Waiting>& TheWaiting()
{
    static std::optional<Waiting> waiting;
    return waiting;
}

OpenCall& OpenBelow()
{
    static OpenCall open = nullptr;
    return open;
}

bool EndsInName(std::string_view path, std::string_view name)
{
    // A '/' must come right before the name. So "x.db" matches "/tmp/x.db", but not "/tmp/ax.db"
    // or the bare path "x.db".
    return path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '/';
}

int OpenAfterStep(const char* path, int flags, int mode)
{
    std::function<void()> step;
    {
        const std::lock_guard guard(WaitingLock());
        std::optional<Waiting>& waiting = TheWaiting();
        if (waiting && !waiting->ran && path && EndsInName(path, waiting->name)) {
            waiting->ran = true;
            step = waiting->step;
        }
    }
    // Run without the lock: a step that forks must not leave it taken in the child.
    if (step) {
        // errno is put back so that a step's failing calls cannot change what SQLite reads after
        // its open.
        const int error = errno;
        step();
        errno = error;
    }
    return OpenBelow()(path, flags, mode);
}

// Once, over the programs' own checks, and kept: what is put in SQLite's table stays there.
void PutInPlace()
{
    static std::once_flag once;
    std::call_once(once, [] {
        CheckJournalFiles();
        sqlite3_vfs* unixVfs = sqlite3_vfs_find("unix");
        // xGetSystemCall and xSetSystemCall exist only from VFS version 3. Without them nothing is
        // swapped, and no step ever runs.
        if (!unixVfs || unixVfs->iVersion < 3) {
            return;
        }
        OpenBelow() = reinterpret_cast<OpenCall>(unixVfs->xGetSystemCall(unixVfs, "open"));
        unixVfs->xSetSystemCall(unixVfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&OpenAfterStep));
    });
}

} // namespace

BeforeSqliteOpens::BeforeSqliteOpens(std::string name, std::function<void()> step)
{
    PutInPlace();
    const std::lock_guard guard(WaitingLock());
    // Overwrites any step still waiting, with ran reset to false.
    TheWaiting() = Waiting{std::move(name), std::move(step), false};
}

BeforeSqliteOpens::~BeforeSqliteOpens()
{
    const std::lock_guard guard(WaitingLock());
    TheWaiting().reset();
}

bool BeforeSqliteOpens::Ran() const
{
    const std::lock_guard guard(WaitingLock());
    return TheWaiting() && TheWaiting()->ran;
}
