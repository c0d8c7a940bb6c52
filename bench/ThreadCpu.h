// The CPU time of the calling thread: a pass's own work, without the time the machine gave to
// other programs.
#pragma once

#include <time.h>

inline double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
