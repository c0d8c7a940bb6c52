// A step run as another user: a child process that gives up root for the "nobody" user, runs
// the step and ends, telling whether it succeeded. Only a test running as root can run one.
#pragma once

#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OtherUser {

inline constexpr uid_t kUid = 65534;

inline bool Possible()
{
    return ::geteuid() == 0;
}

// True when the step ran as the other user and returned true.
inline bool Run(const std::function<bool()>& step)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool done = ::setgroups(0, nullptr) == 0 && ::setgid(kUid) == 0 && ::setuid(kUid) == 0 && step();
        ::_exit(done ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes inside/name a temporary folder that every user shares, as /tmp is (everyone may add,
// nobody may take away what is another's), and lets the other user pass through inside (a
// folder of the test's own) to reach it. Empty when it cannot.
inline std::filesystem::path MakeSharedFolder(const std::filesystem::path& inside, const std::string& name = "tmp")
{
    const std::filesystem::path shared = inside / name;
    if (::chmod(inside.c_str(), 0711) != 0 || ::mkdir(shared.c_str(), 0700) != 0 ||
        ::chmod(shared.c_str(), 01777) != 0) {
        return {};
    }
    return shared;
}

// Shares an existing folder with the other user's group, as a data folder several users use
// is: the group theirs, mode 2770, so what is made in it keeps the group.
inline bool ShareWithGroup(const std::filesystem::path& folder)
{
    return ::chown(folder.c_str(), ::geteuid(), kUid) == 0 && ::chmod(folder.c_str(), 02770) == 0;
}

// The name of the calling user's runtime folder in a temporary folder when the session has
// none: runtime-<user name>.
inline std::string RuntimeFolderName()
{
    const passwd* entry = ::getpwuid(::geteuid());
    return "runtime-" + (entry ? std::string(entry->pw_name) : std::to_string(::geteuid()));
}

} // namespace OtherUser
