#include "tests/support/ProgramsEndWithTheTest.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// How long the end of the programs may take before the guard stops waiting for the watcher:
// far beyond what a busy machine needs, only a failure waits it out.
constexpr int kPatienceMs = 120000;

// Everything below runs in the watcher too: system calls through syscall(), no allocation,
// no lock, no library call another thread could have held when the test forked.

long Call(long number, long a = 0, long b = 0, long c = 0, long d = 0)
{
    return ::syscall(number, a, b, c, d);
}

template <typename T>
long Arg(T* pointer)
{
    return static_cast<long>(reinterpret_cast<intptr_t>(pointer));
}

void Close(int fd)
{
    Call(SYS_close, fd);
}

// The process id a name in /proc stands for, or 0.
pid_t ProcessId(const char* name)
{
    long id = 0;
    if (*name == '\0') {
        return 0;
    }
    for (; *name; ++name) {
        if (*name < '0' || *name > '9' || id > 100000000) {
            return 0;
        }
        id = id * 10 + (*name - '0');
    }
    return static_cast<pid_t>(id);
}

// "/proc/<name>/exe" into path (of 64 bytes at least; the name is a process id).
void ExePath(const char* name, char* path)
{
    const char prefix[] = "/proc/";
    const char suffix[] = "/exe";
    size_t at = 0;
    for (const char* c = prefix; *c; ++c) {
        path[at++] = *c;
    }
    for (const char* c = name; *c && at < 50; ++c) {
        path[at++] = *c;
    }
    for (const char* c = suffix; *c; ++c) {
        path[at++] = *c;
    }
    path[at] = '\0';
}

// Whether a program's path (as /proc shows it, " (deleted)" added once it was removed) lies
// right inside the folder.
bool RightInside(const char* program, size_t length, const char* folder, size_t folderLength)
{
    if (length <= folderLength + 1 || program[folderLength] != '/') {
        return false;
    }
    for (size_t i = 0; i < folderLength; ++i) {
        if (program[i] != folder[i]) {
            return false;
        }
    }
    for (size_t i = folderLength + 1; i < length; ++i) {
        if (program[i] == '/') {
            return false;
        }
    }
    return true;
}

// Sends the signal (0: none) to every process running a program right inside the folder; how
// many there were.
size_t SignalRunningFrom(const char* folder, size_t folderLength, int signal)
{
    const int proc = static_cast<int>(Call(SYS_openat, AT_FDCWD, Arg("/proc"), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc < 0) {
        return 0;
    }
    size_t found = 0;
    alignas(dirent64) char entries[8192];
    for (long n = 0; (n = Call(SYS_getdents64, proc, Arg(entries), sizeof entries)) > 0;) {
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            const pid_t id = ProcessId(entry->d_name);
            if (id <= 0) {
                continue;
            }
            const int process = static_cast<int>(Call(SYS_pidfd_open, id, 0));
            if (process < 0) {
                continue;
            }
            // A process that has ended and waits to be reaped runs nothing: its link reads
            // as nothing.
            char path[64];
            ExePath(entry->d_name, path);
            char program[4096];
            const long length = Call(SYS_readlinkat, AT_FDCWD, Arg(path), Arg(program), sizeof program);
            if (length > 0 && RightInside(program, static_cast<size_t>(length), folder, folderLength)) {
                if (signal != 0) {
                    Call(SYS_pidfd_send_signal, process, signal, 0, 0);
                }
                ++found;
            }
            Close(process);
        }
    }
    Close(proc);
    return found;
}

// The watcher: waits until the test's end of the pipe is closed, kills the folder's programs
// until none is left, and leaves, which closes its end of the other pipe.
[[noreturn]] void Watch(int fromTest, int toTest, const char* folder, size_t folderLength)
{
    // Out of the test's session: a terminal's interrupt for the test does not end it.
    Call(SYS_setsid);
    // No descriptor of the test's kept open, its output pipes included.
    const int low = fromTest < toTest ? fromTest : toTest;
    const int high = fromTest < toTest ? toTest : fromTest;
    if (low > 0) {
        Call(SYS_close_range, 0, low - 1, 0);
    }
    if (high > low + 1) {
        Call(SYS_close_range, low + 1, high - 1, 0);
    }
    Call(SYS_close_range, high + 1, ~0U, 0);
    char byte = 0;
    long got = 0;
    do {
        got = Call(SYS_read, fromTest, Arg(&byte), 1);
    } while (got < 0 && errno == EINTR);
    const timespec moment{0, 1000000};
    while (SignalRunningFrom(folder, folderLength, SIGKILL) > 0) {
        // A process killed shows its program until it has gone.
        Call(SYS_nanosleep, Arg(&moment), 0);
    }
    Call(SYS_exit_group, 0);
    __builtin_unreachable();
}

} // namespace

size_t ProgramsRunningFrom(const std::filesystem::path& folder)
{
    const std::string text = folder.string();
    return SignalRunningFrom(text.c_str(), text.size(), 0);
}

size_t KillProgramsRunningFrom(const std::filesystem::path& folder)
{
    const std::string text = folder.string();
    return SignalRunningFrom(text.c_str(), text.size(), SIGKILL);
}

ProgramsEndWithTheTest::ProgramsEndWithTheTest(const std::filesystem::path& folder)
{
    std::error_code error;
    const std::string text = std::filesystem::weakly_canonical(folder, error).string();
    int toWatcher[2] = {-1, -1};
    int fromWatcher[2] = {-1, -1};
    // Close-on-exec: no program the test starts holds the pipes open past the test.
    if (error || ::pipe2(toWatcher, O_CLOEXEC) != 0) {
        return;
    }
    if (::pipe2(fromWatcher, O_CLOEXEC) != 0) {
        Close(toWatcher[0]);
        Close(toWatcher[1]);
        return;
    }
    // Forked twice, so that the watcher is nobody's child in the test's tree. The child has a
    // thread no more: it may fork again.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::fork() == 0) {
            Watch(toWatcher[0], fromWatcher[1], text.c_str(), text.size());
        }
        Call(SYS_exit_group, 0);
    }
    Close(toWatcher[0]);
    Close(fromWatcher[1]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        Close(toWatcher[1]);
        Close(fromWatcher[0]);
        return;
    }
    m_toWatcher = toWatcher[1];
    m_fromWatcher = fromWatcher[0];
}

ProgramsEndWithTheTest::~ProgramsEndWithTheTest()
{
    if (m_toWatcher < 0) {
        return;
    }
    Close(m_toWatcher);
    // The watcher's end closes when it leaves, having killed what ran.
    pollfd end{m_fromWatcher, POLLIN, 0};
    char byte = 0;
    while (::poll(&end, 1, kPatienceMs) > 0 && ::read(m_fromWatcher, &byte, 1) > 0) {
    }
    Close(m_fromWatcher);
}
