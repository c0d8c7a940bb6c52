// The pages of memory new to a process that a piece of work writes (its page faults), counted
// in a child forked for the work, as at a program's start: nothing this process freed before
// serves it. Huge pages can be turned off in the child, to count 4 KB pages as a machine
// without them would.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

enum class HugePages { On, Off };

// The pages written, or -1 when the work failed (or the child could not tell).
inline long PagesFaultedInAChild(const std::function<bool()>& work, HugePages hugePages)
{
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return -1;
    }
    if (child == 0) {
        if (hugePages == HugePages::Off) {
            ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
        }
        rusage before {};
        ::getrusage(RUSAGE_SELF, &before);
        const bool done = work();
        rusage after {};
        ::getrusage(RUSAGE_SELF, &after);
        const long pages = done ? after.ru_minflt - before.ru_minflt : -1;
        const bool told = ::write(pipe[1], &pages, sizeof pages) == static_cast<ssize_t>(sizeof pages);
        ::_exit(told ? 0 : 1);
    }
    ::close(pipe[1]);
    long pages = -1;
    if (::read(pipe[0], &pages, sizeof pages) != static_cast<ssize_t>(sizeof pages)) {
        pages = -1;
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return pages;
}

// Whether this machine gives huge pages to memory that asks for them.
inline bool HugePagesGiven()
{
    char mode[64] = {};
    FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!file) {
        return false;
    }
    const size_t n = std::fread(mode, 1, sizeof mode - 1, file);
    std::fclose(file);
    const std::string text(mode, n);
    return text.find("[never]") == std::string::npos;
}
