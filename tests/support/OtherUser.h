// A step run as another user: a child process that gives up root for the "nobody" user, runs
// the step and ends, telling whether it succeeded. Only a test running as root can run one.
#pragma once

#include <functional>
#include <grp.h>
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

} // namespace OtherUser
